// The application's presence on the desktop against a login manager and a notification service
// of our own on a private bus: the sleep lock held exactly while a drive is written or a backup
// from the tab runs, notifications only while the window is in the background, and nothing at
// all where the services are missing.
#include "TestFiles.h"
#include "backup/BackupModel.h"
#include "common/Settings.h"
#include "common/Workers.h"
#include "installer/FlashModel.h"
#include "shell/DesktopPresence.h"

#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// A login manager that hands out the write end of a pipe as the lock and keeps the read end, so
// the test sees when every copy of the lock is closed.
class FakeLogin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // The slots run on the service thread while the tests read from their own, so calls and watch
    // are touched only under this mutex.
    QMutex lock;
    QStringList calls;
    // Read end of the pipe from the latest Inhibit call, or -1 before the first one. The tests
    // close it once the lock has been seen to go.
    int watch = -1;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        int ends[2];
        if (pipe(ends) != 0) return {};
        // The descriptor class duplicates what it is given, so the original has to be closed too.
        // Left open in this process, it would count as a writer and released() would never see the
        // pipe hang up.
        QDBusUnixFileDescriptor handed(ends[1]); // a copy
        ::close(ends[1]);
        const QMutexLocker hold(&lock);
        // Joined into one string so that a test compares a whole request at once, such as
        // "sleep:idle|Penvale Flasher|...|block".
        calls << QStringList{what, who, why, mode}.join(u'|');
        watch = ends[0];
        return handed;
    }
};

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QMutex lock;
    QStringList shown;

public Q_SLOTS:
    // The parameter types form the D-Bus signature a caller must match, so the unused ones stay in
    // the list without names.
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        const QMutexLocker hold(&lock);
        shown << QStringList{app, icon, summary, body}.join(u'|');
        // The count after appending serves as the notification's id: 1 for the first, never 0.
        return uint(shown.size());
    }
};

// A dock: the launcher entry's updates as they are broadcast.
class FakeDock : public QObject {
    Q_OBJECT

public:
    QStringList updates; // "URI|progress|shown or hidden"

public Q_SLOTS:
    // Runs on the test's own thread, since the dock is not moved to another, so updates needs no
    // mutex. A missing property reads as 0 or hidden.
    void update(const QString& uri, const QVariantMap& properties) {
        updates << u"%1|%2|%3"_s.arg(uri)
                       .arg(properties.value(u"progress"_s).toDouble())
                       .arg(properties.value(u"progress-visible"_s).toBool() ? u"shown"_s
                                                                             : u"hidden"_s);
    }
};

namespace {

// True once nobody holds the write end of the pipe any more (the bus library may keep its copy
// of a handed-out descriptor a moment longer than the call).
bool released(int watch) {
    // With a zero timeout poll only looks and never waits. While a writer is left and nothing was
    // written it returns 0; once the last copy is closed it returns 1 with POLLHUP set.
    pollfd p{watch, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

class NoDisks : public DiskProvider {
public:
    QList<USBDrive> externalDrives() const override { return {}; }
    bool unmountDisk(const QString&) const override { return false; }
};

class NoAlerts : public Alerts {
public:
    int show(const Alert&) override { return -1; }
};

class DesktopPresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without forking the daemon stays this process's child, so TearDown can kill it. It
        // prints its address on standard output, where readLine() picks it up.
        bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        ASSERT_TRUE(bus.waitForReadyRead(5000)) << "dbus-daemon did not start";
        address = QString::fromUtf8(bus.readLine()).trimmed();
        // Two separate connections to the same bus: one owns the fake services, the other is
        // handed to the code under test as its client.
        services = QDBusConnection::connectToBus(address, u"services"_s);
        client = QDBusConnection::connectToBus(address, u"client"_s);
        ASSERT_TRUE(services.isConnected() && client.isConnected());

        serviceThread.start();
        // The tests look at the recorded Inhibit call straight after setBusy(true), without
        // running an event loop. A slot living on the test's thread could not answer a caller that
        // blocks there, so both fakes get a thread of their own.
        login.moveToThread(&serviceThread);
        notifications.moveToThread(&serviceThread);
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(u"services"_s);
        QDBusConnection::disconnectFromBus(u"client"_s);
        // The thread must have ended before the fixture's members go, since destroying a running
        // QThread aborts the program and the fakes living on it are destroyed too.
        serviceThread.quit();
        serviceThread.wait();
        bus.kill();
        bus.waitForFinished();
    }

    // Called by the tests that need the services rather than from SetUp, as others depend on their
    // absence. Each object is registered before its name, so whoever finds the name also finds the
    // object behind it.
    void offerServices() {
        ASSERT_TRUE(services.registerObject(u"/org/freedesktop/login1"_s, &login,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services.registerService(u"org.freedesktop.login1"_s));
        ASSERT_TRUE(services.registerObject(u"/org/freedesktop/Notifications"_s, &notifications,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services.registerService(u"org.freedesktop.Notifications"_s));
    }
    QStringList inhibitCalls() {
        // The list is copied while the mutex is held, so the caller can examine it freely while
        // the service thread goes on.
        const QMutexLocker hold(&login.lock);
        return login.calls;
    }
    QStringList notificationsShown() {
        const QMutexLocker hold(&notifications.lock);
        return notifications.shown;
    }
    int lockWatch() {
        const QMutexLocker hold(&login.lock);
        return login.watch;
    }

    QProcess bus;
    QString address;
    QDBusConnection services{QString()}, client{QString()};
    QThread serviceThread;
    FakeLogin login;
    FakeNotifications notifications;

    // The order of these members matters: settings keeps its file in dir, and the two models are
    // built from alerts, workers and settings, which must exist before them and outlive them.
    QTemporaryDir dir;
    Settings settings{dir.filePath(u"settings.ini"_s)};
    Workers workers;
    NoAlerts alerts;
    // No drives are listed, and the two callbacks give -1 and an empty optional. The tests move
    // the model only through setBusy, setStatus and setProgress.
    FlashModel flash{alerts,
                     workers,
                     {std::make_shared<NoDisks>(),
                      [](const char*, const char*, const char*, FILE**) { return -1; },
                      [] { return std::optional<QString>(); }}};
    BackupModel backup{settings, workers};
    QWidget window; // never shown, so never the active window
};

} // namespace

TEST_F(DesktopPresenceTest, AWriteHoldsOffSleepAndItsEndIsToldWhileTheWindowIsAway) {
    offerServices();
    // Both connections the presence takes are the private one, because both fakes are registered
    // there.
    DesktopPresence presence(flash, backup, window, {client, client});

    flash.setBusy(true);
    EXPECT_EQ(inhibitCalls(), QStringList{u"sleep:idle|Penvale Flasher|"_s +
                                          DesktopPresence::writingReason() + u"|block"_s});
    // poll ignores a negative descriptor, so released(-1) is false and the next check would pass
    // without any lock having been handed out.
    ASSERT_GE(lockWatch(), 0);
    EXPECT_FALSE(released(lockWatch()));

    // Set before busy drops, because this text is expected as the body of the notification that
    // the end of the write brings.
    flash.setStatus(u"Done — you can remove the drive."_s);
    flash.setBusy(false);
    EXPECT_TRUE(eventually([&] { return released(lockWatch()); }));
    ASSERT_TRUE(eventually([&] { return !notificationsShown().isEmpty(); }));
    EXPECT_EQ(
        notificationsShown(),
        QStringList{
            u"Penvale Flasher|org.penvale.flasher|Penvale Flasher|Done — you can remove the drive."_s});
    ::close(lockWatch());
}

TEST_F(DesktopPresenceTest, ATabBackupHoldsOffSleepAndOnlyAFailedAutomaticRunIsTold) {
    offerServices();
    DesktopPresence presence(flash, backup, window, {client, client});

    backup.setBusy(true);
    // Stops the test here if no call was recorded, since the next line indexes the list.
    ASSERT_EQ(inhibitCalls().size(), 1);
    EXPECT_TRUE(inhibitCalls()[0].contains(DesktopPresence::backingUpReason()));
    backup.setBusy(false);
    EXPECT_TRUE(eventually([&] { return released(lockWatch()); }));
    ::close(lockWatch());

    // The successful run is announced first. If it caused a notification, that one would be
    // requested ahead of the failure's and show up in the count below.
    BackupResult fine;
    fine.copied = 2;
    Q_EMIT backup.automaticRunEnded(fine);
    BackupResult failed;
    failed.error = u"The drive could not be read."_s;
    Q_EMIT backup.automaticRunEnded(failed);
    ASSERT_TRUE(eventually([&] { return !notificationsShown().isEmpty(); }));
    // Handles events still queued on this thread, for at most 200 ms, before the count is taken.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(notificationsShown().size(), 1);
    EXPECT_TRUE(notificationsShown()[0].endsWith(u'|' + failed.summary()));
}

TEST_F(DesktopPresenceTest, TheWritesProgressShowsOnTheLauncherIcon) {
    FakeDock dock;
    QDBusConnection listener = QDBusConnection::connectToBus(address, u"dock"_s);
    // Empty service and path match any sender, so the dock hears the broadcast without knowing who
    // sends it. No service needs to be offered for that.
    ASSERT_TRUE(listener.connect(QString(), QString(), u"com.canonical.Unity.LauncherEntry"_s,
                                 u"Update"_s, &dock, SLOT(update(QString, QVariantMap))));
    {
        // The inner scope destroys the presence while the second write is still busy, which has to
        // hide the progress again.
        DesktopPresence presence(flash, backup, window, {client, client});
        flash.setBusy(true);
        flash.setProgress(0.25);
        flash.setProgress(0.2502); // too little to send
        flash.setProgress(0.5);
        flash.setBusy(false);
        flash.setBusy(true); // a second write, the window closed during it
    }
    const QString app = u"application://org.penvale.flasher.desktop"_s;
    // In order: busy shows 0, then 0.25 and 0.5 follow, with 0.2502 left out; the end hides at 0.
    // The second write starts at 0.5, as nothing has reset the model's progress, and the
    // presence's end hides it.
    const QStringList expected{app + u"|0|shown"_s,  app + u"|0.25|shown"_s, app + u"|0.5|shown"_s,
                               app + u"|0|hidden"_s, app + u"|0.5|shown"_s,  app + u"|0|hidden"_s};
    // Waits for at least the expected number; the comparison of the joined lists then also catches
    // a surplus or misplaced update.
    EXPECT_TRUE(eventually([&] { return dock.updates.size() >= expected.size(); }));
    EXPECT_EQ(dock.updates.join(u" "_s).toStdString(), expected.join(u" "_s).toStdString());
    QDBusConnection::disconnectFromBus(u"dock"_s);
}

TEST_F(DesktopPresenceTest, WithoutTheServicesNothingHappensAndNothingWaits) {
    DesktopPresence presence(flash, backup, window, {client, client});
    QElapsedTimer clock;
    clock.start();
    flash.setBusy(true);
    flash.setBusy(false);
    // A D-Bus call left without an answer usually waits some 25 seconds, so one second separates
    // an immediate error from a timeout.
    EXPECT_LT(clock.elapsed(), 1000) << "an absent login manager answers at once";
    EXPECT_FALSE(SleepInhibitor(u"why"_s, client).held());
    // The same holds for a connection that never reached any bus: no lock is held.
    EXPECT_FALSE(SleepInhibitor(u"why"_s, QDBusConnection(QString())).held());
}

#include "test_desktop_presence.moc"
