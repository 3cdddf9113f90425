/*
 * Lists the drives a user may write to and unmounts them. Both jobs start from disks(), which runs
 * lsblk, parses its output and completes each disk from sysfs. Listing then filters out the disks
 * that hold protected files; unmounting goes volume by volume through udisks, with umount as the
 * fallback, and scans again to learn the outcome. All programs, paths and the bus come from the
 * System given to the constructor.
 */
#include "platform/linux/Disks.h"

#include "platform/ChildProcess.h"
#include "platform/Resources.h"
#include "platform/linux/BlockDevices.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace Platform {

namespace {

// Long enough for a slow disk to answer or let go; a hung tool must not hang the application.
constexpr auto toolTimeLimit = 60s;
// The same 60 seconds in milliseconds, as QtDBus takes them.
constexpr int busTimeLimitMs = 60'000;

const QString udisksService = u"org.freedesktop.UDisks2"_s;

// The output of a tool that succeeded; none otherwise.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments) {
    ChildResult result =
        runChild(program, arguments, {.input = std::nullopt, .timeLimit = toolTimeLimit});
    if (!result.succeeded()) return std::nullopt;
    return std::move(result.output);
}

// A disk's name as the kernel has it; nothing that could reach outside /dev.
std::optional<QString> diskName(QString disk) {
    // "/dev/sdb" and "sdb" both give "sdb". The name must start with a letter or digit and hold no
    // further slash, so "../sda" and "-a" are refused.
    if (disk.startsWith(u"/dev/"_s)) disk = disk.mid(5);
    static const QRegularExpression plain(u"^[A-Za-z0-9][A-Za-z0-9_.:-]*$"_s);
    if (!plain.match(disk).hasMatch()) return std::nullopt;
    return disk;
}

// "major:minor" of the devices holding these files.
QStringList devicesOf(const QStringList& paths) {
    QStringList devices;
    for (const QString& path : paths) {
        struct stat st {};
        // A file that cannot be found adds nothing. One on /dev/sdb1 typically gives "8:17", the
        // number of the partition and not of the whole disk.
        if (!path.isEmpty() && stat(QFile::encodeName(path).constData(), &st) == 0)
            devices << u"%1:%2"_s.arg(major(st.st_dev)).arg(minor(st.st_dev));
    }
    return devices;
}

// The bus udisks serves, when its service runs there or would be started by a call.
std::optional<QDBusConnection> udisks(const QString& address) {
    // The connection name is built from the address, so later calls with the same address get the
    // connection already open.
    QDBusConnection bus = address.isEmpty()
                              ? QDBusConnection::systemBus()
                              : QDBusConnection::connectToBus(address, u"pv-udisks "_s + address);
    if (!bus.isConnected() || !bus.interface()) return std::nullopt;
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon->isServiceRegistered(udisksService)) return bus;
    const auto activatable = daemon->activatableServiceNames();
    // A service that is not running still counts if the bus can start it, since the first method
    // call will do so.
    if (activatable.isValid() && activatable.value().contains(udisksService)) return bus;
    return std::nullopt;
}

// The udisks block objects of a device node ("/dev/sdb1").
QList<QDBusObjectPath> blockObjects(QDBusConnection& bus, const QString& device) {
    QDBusMessage resolve =
        QDBusMessage::createMethodCall(udisksService, u"/org/freedesktop/UDisks2/Manager"_s,
                                       u"org.freedesktop.UDisks2.Manager"_s, u"ResolveDevice"_s);
    resolve << QVariantMap{{u"path"_s, device}} << QVariantMap{};
    const QDBusMessage reply = bus.call(resolve, QDBus::Block, busTimeLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return {};
    const QVariant objects = reply.arguments().first();
    if (!objects.canConvert<QDBusArgument>()) return {};
    const QDBusArgument argument = objects.value<QDBusArgument>();
    // The type is checked before the cast; any other reply gives an empty list, which
    // unmountOverBus() takes as failure.
    if (argument.currentSignature() != u"ao"_s) return {};
    return qdbus_cast<QList<QDBusObjectPath>>(argument);
}

// udisks unmounts a desktop user's drives without administrator rights.
bool unmountOverBus(QDBusConnection& bus, const QString& device) {
    const QList<QDBusObjectPath> objects = blockObjects(bus, device);
    if (objects.isEmpty()) return false;
    bool unmounted = true;
    for (const QDBusObjectPath& object : objects) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            udisksService, object.path(), u"org.freedesktop.UDisks2.Filesystem"_s, u"Unmount"_s);
        call << QVariantMap{{u"force"_s, true}};
        // The call stands before "&& unmounted" so that the remaining objects are still tried
        // after one has failed.
        unmounted =
            bus.call(call, QDBus::Block, busTimeLimitMs).type() == QDBusMessage::ReplyMessage &&
            unmounted;
    }
    return unmounted;
}

// No value means lsblk failed, while an empty list means it ran and found no disk. With no devices
// given, lsblk is not limited to particular ones.
std::optional<QList<BlockDevices::Disk>> disks(const LinuxDisks::System& system,
                                               const QStringList& devices = {}) {
    const auto json = run(system.lsblk, BlockDevices::lsblkArguments() + devices);
    if (!json) return std::nullopt;
    QList<BlockDevices::Disk> found = BlockDevices::parse(*json);
    for (BlockDevices::Disk& disk : found) BlockDevices::complete(disk, system.sysRoot);
    return found;
}

// lsblk shows active swap as "[SWAP]" in place of a mount point; there is no folder to unmount, so
// it does not count here.
bool anyMounted(const BlockDevices::Disk& disk) {
    for (const BlockDevices::Mounted& mounted : disk.mounts)
        if (mounted.point != u"[SWAP]"_s) return true;
    return false;
}

} // namespace

LinuxDisks::System LinuxDisks::System::real() {
    return {
        .lsblk = u"lsblk"_s,
        .udisksctl = u"udisksctl"_s,
        .umount = u"umount"_s,
        .sysRoot = u"/sys"_s,
        .udisksBus = {},
        .keepOff =
            [] {
                QStringList files;
                if (const auto resources = resourceFolder()) files << *resources + u"/images"_s;
                // applicationFilePath() needs an application object, and keepOff may be called
                // before one exists.
                if (QCoreApplication::instance()) files << QCoreApplication::applicationFilePath();
                return files;
            },
    };
}

LinuxDisks::LinuxDisks(System system)
    : system_(std::move(system)) {}

// A failed lsblk gives an empty list, just as having no drives does. keepOff is tested first
// because calling an empty std::function throws.
QList<USBDrive> LinuxDisks::externalDrives() const {
    const auto found = disks(system_);
    if (!found) return {};
    const QStringList keepOff = system_.keepOff ? system_.keepOff() : QStringList();
    return BlockDevices::externalDrives(*found, devicesOf(keepOff));
}

bool LinuxDisks::unmountDisk(const QString& wholeDisk) const {
    const auto name = diskName(wholeDisk);
    if (!name) return false;
    const auto found = disks(system_, {u"/dev/"_s + *name});
    if (!found || found->isEmpty()) return false;
    // With nothing mounted the work is already done, and neither the bus nor a tool is asked.
    if (!anyMounted(found->first())) return true;

    std::optional<QDBusConnection> bus = udisks(system_.udisksBus);
    for (const BlockDevices::Mounted& mounted : found->first().mounts) {
        if (mounted.point == u"[SWAP]"_s) continue;
        // The route is chosen once for the whole disk: D-Bus if udisks is there, else udisksctl.
        // Either one failing on a volume leads to umount on its mount point.
        const bool unmounted = bus ? unmountOverBus(*bus, mounted.device)
                                   : run(system_.udisksctl, {u"unmount"_s, u"--force"_s,
                                                             u"--block-device"_s, mounted.device})
                                         .has_value();
        if (unmounted) continue;
        run(system_.umount, {mounted.point});
    }
    // The results of the single calls do not decide; a new scan does. If that scan fails or no
    // longer finds the disk, the answer is false, since nothing then shows that it is unmounted.
    const auto after = disks(system_, {u"/dev/"_s + *name});
    return after && !after->isEmpty() && !anyMounted(after->first());
}

std::unique_ptr<DiskProvider> systemDisks() {
    return std::make_unique<LinuxDisks>(LinuxDisks::System::real());
}

} // namespace Platform
