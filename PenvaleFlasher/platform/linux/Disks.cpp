// The Linux disks: lsblk describes them, udisks (or umount) unmounts them.
#include "platform/Disks.h"
#include "platform/linux/BlockDevices.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// Runs a tool to its end; its output, or none when it could not start or failed. Its error
// stream goes nowhere, so the tool's messages never reach ours.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(60'000)) return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// A disk's name as the kernel has it; nothing that could reach outside /dev.
std::optional<QString> diskName(QString disk) {
    if (disk.startsWith(u"/dev/"_s)) disk = disk.mid(5);
    static const QRegularExpression plain(u"^[A-Za-z0-9][A-Za-z0-9_.:-]*$"_s);
    if (!plain.match(disk).hasMatch()) return std::nullopt;
    return disk;
}

std::optional<QList<BlockDevices::Disk>> disks(const QStringList& devices = {}) {
    const auto json = run(u"lsblk"_s, BlockDevices::lsblkArguments() + devices);
    if (!json) return std::nullopt;
    QList<BlockDevices::Disk> found = BlockDevices::parse(*json);
    for (BlockDevices::Disk& disk : found) BlockDevices::complete(disk, u"/sys"_s);
    return found;
}

// "major:minor" of the devices holding these files.
QStringList devicesOf(const QStringList& paths) {
    QStringList devices;
    for (const QString& path : paths) {
        struct stat st {};
        if (!path.isEmpty() && stat(QFile::encodeName(path).constData(), &st) == 0)
            devices << u"%1:%2"_s.arg(major(st.st_dev)).arg(minor(st.st_dev));
    }
    return devices;
}

bool unmount(const BlockDevices::Mounted& mounted) {
    const QString udisks = QStandardPaths::findExecutable(u"udisksctl"_s);
    // udisks unmounts a desktop user's drives without administrator rights.
    if (!udisks.isEmpty() &&
        run(udisks, {u"unmount"_s, u"--force"_s, u"--block-device"_s, mounted.device}))
        return true;
    return run(u"umount"_s, {mounted.point}).has_value();
}

} // namespace

std::optional<QByteArray> diskUtilityAnswer(const QStringList& arguments,
                                            const QStringList& keepOff) {
    if (arguments == QStringList{u"list"_s, u"-plist"_s, u"external"_s, u"physical"_s}) {
        const auto found = disks();
        if (!found) return std::nullopt;
        return BlockDevices::listAnswer(*found, devicesOf(keepOff));
    }
    if (arguments.size() == 3 && arguments[0] == u"info"_s && arguments[1] == u"-plist"_s) {
        const auto name = diskName(arguments[2]);
        if (!name) return std::nullopt;
        const auto found = disks({u"/dev/"_s + *name});
        if (!found) return std::nullopt;
        return BlockDevices::infoAnswer(*found, *name, devicesOf(keepOff));
    }
    return std::nullopt;
}

bool unmountWholeDisk(const QString& disk) {
    const auto name = diskName(disk);
    if (!name) return false;
    const auto found = disks({u"/dev/"_s + *name});
    if (!found || found->isEmpty()) return false;
    for (const BlockDevices::Mounted& mounted : found->first().mounts)
        if (mounted.point != u"[SWAP]"_s) unmount(mounted);
    const auto after = disks({u"/dev/"_s + *name});
    if (!after || after->isEmpty()) return false;
    for (const BlockDevices::Mounted& mounted : after->first().mounts)
        if (mounted.point != u"[SWAP]"_s) return false;
    return true;
}

} // namespace Platform
