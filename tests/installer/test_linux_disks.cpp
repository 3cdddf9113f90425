// The Linux provider on stand-in tools: lsblk printing committed samples, udisksctl and umount
// that log what they were asked, and udisks as a bus that cannot be reached, a private bus
// without it, and a private bus where a stand-in answers for it.
#include "platform/linux/BlockDevices.h"
#include "platform/linux/Disks.h"

#include "EnvironmentGuard.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A mounted stick: two volumes and a swap area; "after" is the same stick let go.
const QByteArray mountedStick = R"({"blockdevices": [
  {"name": "sdb", "path": "/dev/sdb", "type": "disk", "tran": "usb", "size": 512,
   "mountpoints": [null], "children": [
     {"name": "sdb1", "path": "/dev/sdb1", "type": "part", "mountpoints": ["/media/ann/A"]},
     {"name": "sdb2", "path": "/dev/sdb2", "type": "part", "mountpoints": ["/media/ann/B b"]},
     {"name": "sdb3", "path": "/dev/sdb3", "type": "part", "mountpoints": ["[SWAP]"]}]}]})";
// The swap area keeps its "[SWAP]" entry here, yet this state counts as unmounted: the tests
// expect no tool to be asked about sdb3 and unmountDisk to succeed while it is in use.
const QByteArray releasedStick = R"({"blockdevices": [
  {"name": "sdb", "path": "/dev/sdb", "type": "disk", "tran": "usb", "size": 512,
   "children": [{"name": "sdb3", "path": "/dev/sdb3", "type": "part",
                 "mountpoints": ["[SWAP]"]}]}]})";

// Samples, scripts, the "calls" log and the "released" mark share one temporary folder. A test
// changes system_ or rewrites a script first and calls disks() afterwards, then reads what was run
// from calls().
class LinuxDisksTest : public ::testing::Test {
protected:
    // The script looks for the mark at each run, not when it is written, so a single lsblk can
    // answer "mounted" before an unmount and "let go" after it.
    LinuxDisksTest() {
        write(u"before.json"_s, mountedStick);
        write(u"after.json"_s, releasedStick);
        // Prints the state the stick is in; a tool that lets go of it leaves the mark "released".
        lsblk(u"if [ -e \"$here/released\" ]; then cat \"$here/after.json\"; "
              u"else cat \"$here/before.json\"; fi"_s);
    }

    // An executable script in the test's folder that logs its name and arguments to "calls".
    QString tool(const QString& name, const QString& body) {
        // The arguments are logged through $*, which joins them with spaces. A log line therefore
        // does not show where one argument ends: "umount /media/ann/B b" reads the same for one
        // argument or two.
        const QString path = dir_.filePath(name);
        write(name, (u"#!/bin/sh\nhere='"_s + dir_.path() + u"'\nprintf '%s\\n' \""_s + name +
                     u" $*\" >>\"$here/calls\"\n"_s + body + u"\n"_s)
                        .toUtf8());
        // The script is started directly as a program, so it needs the execute bit; write() alone
        // does not set it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    void lsblk(const QString& body) { system_.lsblk = tool(u"lsblk"_s, body); }

    // Opening with WriteOnly empties an existing file, so calling tool() again under the same name
    // replaces the script. ASSERT_TRUE leaves only this helper, so a caller carries on after a
    // failure.
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A log that does not exist gives an empty list, which is how a test sees that no tool was
    // run.
    QStringList calls() const {
        QFile file(dir_.filePath(u"calls"_s));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The options come from the provider's own lsblkArguments(), so the expected log line follows
    // any change to them; the devices go last.
    QString lsblkCall(const QStringList& devices = {}) const {
        return (QStringList{u"lsblk"_s} + BlockDevices::lsblkArguments() + devices).join(u' ');
    }

    Platform::LinuxDisks disks() const { return Platform::LinuxDisks(system_); }

    // Has to stay above system_, whose initialisers already ask it for paths: members are
    // initialised in the order of their declaration.
    QTemporaryDir dir_;
    // The tools and the bus named here do not exist in the folder, so a test that sets up nothing
    // more meets a system without udisks and does not touch the machine's own. The constructor
    // fills in lsblk.
    Platform::LinuxDisks::System system_{
        .lsblk = {},
        .udisksctl = dir_.filePath(u"no-udisksctl"_s),
        .umount = dir_.filePath(u"no-umount"_s),
        .sysRoot = dir_.filePath(u"sys"_s),
        .udisksBus = u"unix:path="_s + dir_.filePath(u"no-bus"_s),
        .keepOff = {},
    };
};

TEST_F(LinuxDisksTest, ListsTheDrivesLsblkDescribes) {
    write(u"laptop.json"_s, [] {
        QFile sample(QStringLiteral(PV_FIXTURES "/lsblk/laptop.json"));
        EXPECT_TRUE(sample.open(QIODevice::ReadOnly));
        return sample.readAll();
    }());
    lsblk(u"cat \"$here/laptop.json\""_s);
    QStringList keptOffAsked;
    // Counts how often the provider asks which paths to keep off; a single scan is expected to ask
    // once, however many disks it lists.
    system_.keepOff = [&] {
        keptOffAsked << u"asked"_s;
        return QStringList{dir_.filePath(u"laptop.json"_s)}; // on no disk of the sample
    };
    // The drive of size 0 belongs in the list too: having no size is no reason to leave a drive
    // out.
    const QList<USBDrive> expected = {
        {u"sda"_s, u"SanDisk Ultra"_s, 30752636928ull},
        {u"sdb"_s, u"Generic- SD/MMC"_s, 15931539456ull},
        {u"sdc"_s, u"Generic- Micro SD/M2"_s, 0},
    };
    EXPECT_EQ(disks().externalDrives(), expected);
    EXPECT_EQ(calls(), QStringList{lsblkCall()}) << "one lsblk call describes every disk";
    EXPECT_EQ(keptOffAsked.size(), 1);
}

TEST_F(LinuxDisksTest, AnLsblkThatFailsGivesNoDrives) {
    // Three separate ways to fail: usable JSON with a failing exit status, a clean exit with
    // broken JSON, and death by a signal. The first shows that output alone is not enough.
    for (const QString& body :
         {u"cat \"$here/before.json\"; exit 1"_s, u"echo '{'"_s, u"kill -KILL $$"_s}) {
        lsblk(body);
        EXPECT_TRUE(disks().externalDrives().isEmpty()) << body.toStdString();
    }
    // With lsblk missing altogether the mounts cannot be read, so an unmount has to report failure
    // rather than assume there was nothing to do.
    system_.lsblk = dir_.filePath(u"no-lsblk"_s);
    EXPECT_TRUE(disks().externalDrives().isEmpty());
    EXPECT_FALSE(disks().unmountDisk(u"/dev/sdb"_s));
}

TEST_F(LinuxDisksTest, WithoutUdisksEveryVolumeGoesThroughTheTools) {
    // The first volume's tool already leaves the mark, yet each case still expects the second
    // volume to be asked: lsblk is read once before the volumes and once after them, not in
    // between.
    const QString release = u"touch \"$here/released\""_s;
    struct Case {
        const char* what;
        QString udisksctl, umount; // script bodies; empty: the tool is not installed
        bool unmounted;
        QStringList calls; // after the first lsblk call
    } cases[] = {
        {"udisksctl lets go",
         release,
         {},
         true,
         {u"udisksctl unmount --force --block-device /dev/sdb1"_s,
          u"udisksctl unmount --force --block-device /dev/sdb2"_s}},
        {"udisksctl refuses, umount lets go",
         u"exit 1"_s,
         release,
         true,
         {u"udisksctl unmount --force --block-device /dev/sdb1"_s, u"umount /media/ann/A"_s,
          u"udisksctl unmount --force --block-device /dev/sdb2"_s, u"umount /media/ann/B b"_s}},
        {"no udisksctl", {}, release, true, {u"umount /media/ann/A"_s, u"umount /media/ann/B b"_s}},
        {"nothing lets go", u"exit 1"_s, u"exit 32"_s, false, {}},
    };
    for (const Case& c : cases) {
        // The cases share one folder. A mark left by the case before would make the stick look
        // unmounted from the start, and an old log would mix with the new one.
        QFile::remove(dir_.filePath(u"calls"_s));
        QFile::remove(dir_.filePath(u"released"_s));
        system_.udisksctl = c.udisksctl.isEmpty() ? dir_.filePath(u"no-udisksctl"_s)
                                                  : tool(u"udisksctl"_s, c.udisksctl);
        system_.umount =
            c.umount.isEmpty() ? dir_.filePath(u"no-umount"_s) : tool(u"umount"_s, c.umount);
        EXPECT_EQ(disks().unmountDisk(u"/dev/sdb"_s), c.unmounted) << c.what;
        const QStringList made = calls();
        // First and last must be two different lines for the checks below to mean anything, and
        // the length given to mid() would otherwise fall below zero.
        ASSERT_GE(made.size(), 2) << c.what;
        EXPECT_EQ(made.first(), lsblkCall({u"/dev/sdb"_s})) << c.what;
        EXPECT_EQ(made.last(), lsblkCall({u"/dev/sdb"_s})) << c.what << ": checked afterwards";
        // Cuts off the lsblk call at each end: a log of four lines gives mid(1, 2), the two
        // unmount calls. The failing case lists no calls, so only its result and its lsblk calls
        // are checked.
        if (c.unmounted) {
            EXPECT_EQ(made.mid(1, made.size() - 2), c.calls) << c.what;
        }
    }
}

TEST_F(LinuxDisksTest, AnUnmountedDiskNeedsNothingAndAStrangeNameNothingAtAll) {
    // Only the presence of the mark counts, so it can be empty.
    write(u"released"_s, {});
    // A bare "sdb" is taken as /dev/sdb, as the logged call shows. With no volume mounted a single
    // lsblk call settles it, without a second look.
    EXPECT_TRUE(disks().unmountDisk(u"sdb"_s));
    EXPECT_EQ(calls(), QStringList{lsblkCall({u"/dev/sdb"_s})});
    QFile::remove(dir_.filePath(u"calls"_s));
    for (const QString& name : {u""_s, u"/dev/"_s, u"/dev/../etc/passwd"_s, u"../sdb"_s, u"sdb b"_s,
                                u"-sdb"_s, u"/dev/sdb/x"_s})
        EXPECT_FALSE(disks().unmountDisk(name)) << name.toStdString();
    EXPECT_TRUE(calls().isEmpty()) << "no tool is asked about a name outside /dev";
}

// A bus of the test's own, from a dbus-daemon that lives as long as the value.
class PrivateBus {
public:
    explicit PrivateBus(const QString& folder) {
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (daemon.isEmpty()) return;
        // With --nofork the daemon stays the child process that the destructor kills, and
        // --print-address=1 writes the bus address to standard output, where it is read below.
        process_.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s,
                                u"--address=unix:dir="_s + folder});
        const QDeadlineTimer deadline(30000);
        // Output may arrive in pieces, so this waits for a whole line. The deadline covers all the
        // waits together; the loop also ends when the daemon exits early, and the address then
        // stays empty.
        while (!process_.canReadLine() && process_.waitForReadyRead(deadline.remainingTime())) {}
        if (process_.canReadLine()) address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus() {
        // Waiting after the kill lets the process end before the QProcess is destroyed.
        process_.kill();
        process_.waitForFinished();
    }
    // Empty when no daemon could be started.
    const QString& address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

// Answers for udisks on a bus: ResolveDevice gives the block object of a device node, and
// Unmount succeeds (leaving the mark "released") unless refuse is set. Records every call.
class FakeUdisks : public QDBusVirtualObject {
public:
    explicit FakeUdisks(QString folder)
        : folder_(std::move(folder)) {}

    QString introspect(const QString&) const override { return {}; }

    // Returning true tells Qt that the call has been answered here; any member other than the two
    // handled falls through to false.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // ResolveDevice takes the device first and its options second, while Unmount has its
        // options as the first argument.
        const QVariantMap options = qdbus_cast<QVariantMap>(
            message.arguments().value(message.member() == u"ResolveDevice"_s ? 1 : 0));
        QString call = message.path() + u' ' + message.member();
        if (message.member() == u"ResolveDevice"_s) {
            const QString device =
                qdbus_cast<QVariantMap>(message.arguments().value(0)).value(u"path"_s).toString();
            call += u' ' + device;
            record(call);
            // The object is named after the node's last part: /dev/sdb1 becomes
            // .../block_devices/sdb1, the path on which Unmount is then expected.
            const QDBusObjectPath block(u"/org/freedesktop/UDisks2/block_devices/"_s +
                                        QFileInfo(device).fileName());
            connection.send(
                message.createReply(QVariant::fromValue(QList<QDBusObjectPath>{block})));
            return true;
        }
        if (message.member() == u"Unmount"_s) {
            call += options.value(u"force"_s).toBool() ? u" force"_s : u""_s;
            // Recorded before the refusal is decided, so refused calls are in the list as well.
            record(call);
            if (refuse) {
                connection.send(message.createErrorReply(u"org.freedesktop.UDisks2.Error.Failed"_s,
                                                         u"refused"_s));
                return true;
            }
            // The mark has to exist before the reply goes out, as the caller may run lsblk as soon
            // as it has its answer.
            QFile(folder_ + u"/released"_s).open(QIODevice::WriteOnly);
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    QStringList calls() const {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    std::atomic<bool> refuse = false;

private:
    void record(const QString& call) {
        QMutexLocker lock(&mutex_);
        calls_ << call;
    }
    QString folder_;
    mutable QMutex mutex_;
    QStringList calls_;
};

// Unmounts on a thread of its own while this one serves the bus.
bool unmountWhileServing(const Platform::LinuxDisks& disks, const QString& disk) {
    std::atomic<bool> done = false;
    bool unmounted = false;
    std::thread worker([&] {
        unmounted = disks.unmountDisk(disk);
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The join comes before unmounted is read, so the plain bool is not shared between running
    // threads.
    worker.join();
    return unmounted;
}

TEST_F(LinuxDisksTest, UdisksOnTheBusUnmountsEveryVolumeByForce) {
    PrivateBus bus(dir_.path());
    if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon to start a private bus";
    system_.udisksBus = bus.address();
    system_.udisksctl = tool(u"udisksctl"_s, u"exit 1"_s);
    system_.umount = tool(u"umount"_s, u"touch \"$here/released\""_s);

    // A bus where nobody answers for udisks: the tools.
    EXPECT_TRUE(unmountWhileServing(disks(), u"/dev/sdb"_s));
    EXPECT_TRUE(calls().contains(u"udisksctl unmount --force --block-device /dev/sdb1"_s));
    QFile::remove(dir_.filePath(u"calls"_s));
    QFile::remove(dir_.filePath(u"released"_s));

    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), u"fake udisks"_s);
    FakeUdisks udisks(dir_.path());
    // SubPath lets one object answer for the manager and for every block object below this path.
    ASSERT_TRUE(service.registerVirtualObject(u"/org/freedesktop/UDisks2"_s, &udisks,
                                              QDBusConnection::SubPath));
    // The name is claimed only once the object is in place, so whoever finds the service also
    // finds something that answers.
    ASSERT_TRUE(service.registerService(u"org.freedesktop.UDisks2"_s));

    EXPECT_TRUE(unmountWhileServing(disks(), u"/dev/sdb"_s));
    const QString manager = u"/org/freedesktop/UDisks2/Manager ResolveDevice "_s;
    const QString blocks = u"/org/freedesktop/UDisks2/block_devices/"_s;
    // Each volume is resolved and unmounted before the next is begun, and sdb3, the swap area,
    // does not appear.
    EXPECT_EQ(udisks.calls(),
              (QStringList{manager + u"/dev/sdb1"_s, blocks + u"sdb1 Unmount force"_s,
                           manager + u"/dev/sdb2"_s, blocks + u"sdb2 Unmount force"_s}));
    EXPECT_EQ(calls(), (QStringList{lsblkCall({u"/dev/sdb"_s}), lsblkCall({u"/dev/sdb"_s})}))
        << "no tool is run while udisks answers";

    // udisks refuses: umount gets its turn, udisksctl (which would ask udisks again) none.
    QFile::remove(dir_.filePath(u"calls"_s));
    QFile::remove(dir_.filePath(u"released"_s));
    udisks.refuse = true;
    EXPECT_TRUE(unmountWhileServing(disks(), u"/dev/sdb"_s));
    // Position 0 is the first lsblk call, so these are the two calls right after it; a udisksctl
    // call in between would shift them.
    EXPECT_EQ(calls().mid(1, 2),
              (QStringList{u"umount /media/ann/A"_s, u"umount /media/ann/B b"_s}));

    service.unregisterService(u"org.freedesktop.UDisks2"_s);
    QDBusConnection::disconnectFromBus(u"fake udisks"_s);
}

TEST(DiskProviders, TheSystemsOwnUnlessADiskToolIsNamed) {
    EnvironmentGuard tool{"PV_DISKUTIL", std::nullopt};
    EXPECT_TRUE(dynamic_cast<Platform::LinuxDisks*>(Platform::diskProvider().get()));
    // An empty value counts as no tool named, just like an unset variable.
    tool.set("");
    EXPECT_TRUE(dynamic_cast<Platform::LinuxDisks*>(Platform::diskProvider().get()));
    // The variable alone decides: a path where no tool exists still selects the other provider.
    tool.set("/nonexistent/diskutil");
    EXPECT_FALSE(dynamic_cast<Platform::LinuxDisks*>(Platform::diskProvider().get()));
}

} // namespace
