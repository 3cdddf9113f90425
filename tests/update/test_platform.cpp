// The platform pieces the installation stands on, where a test can reach the real system.
#include "UpdateFixture.h"

#include "platform/SelfUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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

} // namespace
