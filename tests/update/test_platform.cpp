// The platform pieces the installation stands on, where a test can reach the real system.
#include "UpdateFixture.h"

#include "platform/Reveal.h"
#include "platform/SelfUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

namespace {

// Root may write anywhere permission bits say no, but not into a read-only mount. The probe
// runs in a private mount namespace that unshare(1) makes, around a read-only bind mount.
TEST(Writable, AReadOnlyMountIsNotWritable) {
    const QByteArray probe = qgetenv("PV_READONLY_PROBE");
    if (!probe.isEmpty()) {
        EXPECT_FALSE(Platform::isWritable(QFile::decodeName(probe)));
        EXPECT_TRUE(Platform::isWritable(QDir::tempPath()));
        return;
    }
    QTemporaryDir dir;
    EXPECT_TRUE(Platform::isWritable(dir.path()));
    const QString script =
        QStringLiteral("mount --make-rprivate / && mount --bind \"$0\" \"$0\" && "
                       "mount -o remount,bind,ro \"$0\" \"$0\" || exit 77; "
                       "exec \"$1\" --gtest_filter=Writable.AReadOnlyMountIsNotWritable");
    QString out;
    const int status = runTool(
        "unshare", {"-m", "sh", "-c", script, dir.path(), QCoreApplication::applicationFilePath()},
        &out, {"PV_READONLY_PROBE=" + dir.path()});
    if (status == 77) GTEST_SKIP() << "no private mount namespace here (not root?)";
    EXPECT_EQ(status, 0) << out.toStdString();
}

TEST(SelfUpdatePlatform, AWorkFolderIsPrivateAndBeside) {
    QTemporaryDir dir;
    const auto work = Platform::makeWorkFolderBeside(dir.filePath("PenvaleFlasher.app"));
    ASSERT_TRUE(work);
    EXPECT_EQ(QFileInfo(*work).absolutePath(), dir.path());
    EXPECT_TRUE(QFileInfo(*work).fileName().startsWith(".PenvaleFlasher-update-"));
    EXPECT_EQ(QFileInfo(*work).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    EXPECT_FALSE(Platform::makeWorkFolderBeside(dir.filePath("missing/PenvaleFlasher.app")));
}

TEST(SelfUpdatePlatform, ExchangeSwapsOrSaysWhy) {
    QTemporaryDir dir;
    writeFile(dir.filePath("a/x"), "a");
    writeFile(dir.filePath("b/x"), "b");
    EXPECT_EQ(Platform::exchange(dir.filePath("a"), dir.filePath("b")), std::nullopt);
    EXPECT_EQ(readFile(dir.filePath("a/x")), "b");
    EXPECT_EQ(readFile(dir.filePath("b/x")), "a");
    EXPECT_EQ(Platform::exchange(dir.filePath("a"), dir.filePath("none")),
              QString("No such file or directory"));
}

// With no file manager on the bus, a process without a desktop session (these tests run on a
// QCoreApplication) starts no opener: a headless run never pops anything up.
TEST(Reveal, AHeadlessProcessStartsNoOpener) {
    QTemporaryDir dir;
    const QString opened = dir.filePath("opened");
    writeFile(dir.filePath("bin/xdg-open"),
              "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(opened) + "'\n", 0755);
    const EnvironmentGuard path("PATH",
                                QFile::encodeName(dir.filePath("bin")) + ':' + qgetenv("PATH"));
    const EnvironmentGuard bus("DBUS_SESSION_BUS_ADDRESS",
                               "unix:path=" + QFile::encodeName(dir.filePath("no-bus")));

    Platform::revealFolder(dir.path());
    Platform::revealFile(dir.filePath("bin/xdg-open"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // an opener would have run
    EXPECT_FALSE(QFile::exists(opened)) << readFile(opened).toStdString();
}

} // namespace
