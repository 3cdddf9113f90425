/*
 * Gives tests real folders to work on and keeps the process away from the machine's own drives.
 * Relative names go through path() onto a root fixed in the constructor, and a failed step is
 * reported as a GoogleTest assertion, which ends the helper but not the test that called it. Apart
 * from that, an environment registered before main() guards PV_VOLUMES for the whole run, and
 * MountedDrives sets it again for its own lifetime.
 */
#include "TestDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

TestDrive::TestDrive()
    : root_(QDir(dir_.path()).absolutePath()) {
    EXPECT_TRUE(dir_.isValid());
}

void TestDrive::write(const QString& relative, const QByteArray& bytes) const {
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(file);
    ASSERT_EQ(out.write(bytes), bytes.size());
}

void TestDrive::makeFolder(const QString& relative) const {
    ASSERT_TRUE(QDir().mkpath(path(relative)));
}

void TestDrive::remove(const QString& relative) const {
    const QFileInfo info(path(relative));
    // A path that does not exist is no folder either, so it reaches QFile::remove() and fails the
    // test.
    if (info.isDir()) {
        ASSERT_TRUE(QDir(info.filePath()).removeRecursively());
    } else {
        ASSERT_TRUE(QFile::remove(info.filePath())) << qPrintable(info.filePath());
    }
}

bool TestDrive::exists(const QString& relative) const {
    return QFileInfo::exists(path(relative));
}

QByteArray TestDrive::read(const QString& relative) const {
    QFile in(path(relative));
    // A missing file reads the same as an empty one; exists() tells them apart.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void TestDrive::makeSample(const QStringList& options) const {
    QProcess tool;
    tool.start(QString::fromUtf8(PV_SAMPLE_DRIVE), QStringList{root_} + options);
    ASSERT_TRUE(tool.waitForFinished(30000)) << qPrintable(tool.errorString());
    // Checked before the exit code, which means nothing after a crash.
    ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
}

// Roots "/a" and "/b" become "/a:/b".
MountedDrives::MountedDrives(std::initializer_list<QString> roots)
    : volumes_("PV_VOLUMES", QStringList(roots).join(u':').toUtf8()) {}

namespace {

// Keeps Qt away from the user's own folders, and the machine's own drives out of every scan:
// a test sees only the drives it mounts.
class SealedEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        noVolumes_.emplace("PV_VOLUMES", QByteArray());
    }
    void TearDown() override { noVolumes_.reset(); }

private:
    std::optional<EnvironmentGuard> noVolumes_;
};

// GoogleTest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const sealed =
    ::testing::AddGlobalTestEnvironment(new SealedEnvironment);

} // namespace
