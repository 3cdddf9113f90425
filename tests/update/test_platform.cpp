// The platform pieces the installation stands on, where a test can reach the real system.
#include "UpdateFixture.h"

#include "platform/Reveal.h"
#include "platform/SelfUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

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
        u"unshare"_s,
        {u"-m"_s, u"sh"_s, u"-c"_s, script, dir.path(), QCoreApplication::applicationFilePath()},
        &out, {u"PV_READONLY_PROBE="_s + dir.path()});
    if (status == 77) GTEST_SKIP() << "no private mount namespace here (not root?)";
    EXPECT_EQ(status, 0) << out.toStdString();
}

TEST(SelfUpdatePlatform, AWorkFolderIsPrivateAndBeside) {
    QTemporaryDir dir;
    const auto work = Platform::makeWorkFolderBeside(dir.filePath(u"PenvaleFlasher.app"_s));
    ASSERT_TRUE(work);
    EXPECT_EQ(QFileInfo(*work).absolutePath(), dir.path());
    EXPECT_TRUE(QFileInfo(*work).fileName().startsWith(u".PenvaleFlasher-update-"_s));
    EXPECT_EQ(QFileInfo(*work).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    EXPECT_FALSE(Platform::makeWorkFolderBeside(dir.filePath(u"missing/PenvaleFlasher.app"_s)));
}

TEST(SelfUpdatePlatform, ExchangeSwapsOrSaysWhy) {
    QTemporaryDir dir;
    writeFile(dir.filePath(u"a/x"_s), "a");
    writeFile(dir.filePath(u"b/x"_s), "b");
    EXPECT_EQ(Platform::exchange(dir.filePath(u"a"_s), dir.filePath(u"b"_s)), std::nullopt);
    EXPECT_EQ(readFile(dir.filePath(u"a/x"_s)), "b");
    EXPECT_EQ(readFile(dir.filePath(u"b/x"_s)), "a");
    EXPECT_EQ(Platform::exchange(dir.filePath(u"a"_s), dir.filePath(u"none"_s)),
              u"No such file or directory"_s);
}

// With no file manager on the bus, a process without a desktop session (these tests run on a
// QCoreApplication) starts no opener: a headless run never pops anything up.
TEST(Reveal, AHeadlessProcessStartsNoOpener) {
    QTemporaryDir dir;
    const QString opened = dir.filePath(u"opened"_s);
    writeFile(dir.filePath(u"bin/xdg-open"_s),
              "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(opened) + "'\n", 0755);
    const EnvironmentGuard path("PATH",
                                QFile::encodeName(dir.filePath(u"bin"_s)) + ':' + qgetenv("PATH"));
    const EnvironmentGuard bus("DBUS_SESSION_BUS_ADDRESS",
                               "unix:path=" + QFile::encodeName(dir.filePath(u"no-bus"_s)));

    Platform::revealFolder(dir.path());
    Platform::revealFile(dir.filePath(u"bin/xdg-open"_s));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // an opener would have run
    EXPECT_FALSE(QFile::exists(opened)) << readFile(opened).toStdString();
}

} // namespace
