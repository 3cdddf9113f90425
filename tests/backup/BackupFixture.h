// Shared by the backup tests: a fake computer, a sample drive and an empty destination, the
// environment each test's runs work in, and small file helpers.
#pragma once

#include "QtPrinters.h"
#include "TestDrive.h"
#include "TestFiles.h"
#include "backup/Backup.h"
#include "backup/BackupEnvironment.h"
#include "backup/BackupManifest.h"
#include "backup/CloudProbe.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

// A fake computer for the cloud checks: its own home folder, no running clients, plenty of
// free space, no iCloud properties. Its probe answers from the fields below.
class FakeComputer {
public:
    FakeComputer();
    FakeComputer(const FakeComputer&) = delete;
    FakeComputer& operator=(const FakeComputer&) = delete;

    const QString& home() const { return home_; }
    // Makes home/relative as a folder and returns its path.
    QString folder(const QString& relative) const;

    QStringList running;
    std::optional<int64_t> free = int64_t(1) << 40;
    std::optional<QList<Platform::CloudItem>> items;
    QDateTime now = QDateTime::currentDateTimeUtc();

    const CloudSync::Probe probe;

private:
    QTemporaryDir dir_;
    QString home_;
};

// Every test of the engine: a fake computer, a sample drive, runs in an environment of their
// own (no faults, quick retries) that a test may add faults to.
class BackupTest : public ::testing::Test {
protected:
    BackupTest();

    PvVolume volume() const { return {drive.root(), name, true}; }
    QString target() const { return Backup::backupFolder(volume(), dest.path()); }
    QString copyOf(const QString& rel) const { return target() + u'/' + rel; }
    BackupManifest manifest() const { return BackupManifest(target()); }
    BackupResult run(bool deep = false) const {
        return Backup::run(volume(), dest.path(), deep, env);
    }

    // The files a backup of this drive must copy, found independently of the engine.
    QStringList eligible() const;

    FakeComputer computer;
    TestDrive drive;
    QTemporaryDir dest;
    QString name = QStringLiteral("Deck");
    Backup::Environment env;
};

// A small tmpfs mounted on a new folder while it lives (root only); unmounted however the test
// ends.
class Tmpfs {
public:
    explicit Tmpfs(const char* size);
    ~Tmpfs() { unmount(); }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const QString& path() const { return path_; }
    void unmount();

private:
    QTemporaryDir dir_;
    QString path_;
    bool mounted_ = false;
};

#define REQUIRE_TMPFS(fs)                                                                          \
    if (!(fs).mounted()) GTEST_SKIP() << "needs root to mount a tmpfs"

// Sets a file's modification time, in seconds since 1970.
void setTime(const QString& path, int64_t seconds);
int64_t timeOf(const QString& path);
// Changes a copy's content but not its size or time.
void damage(const QString& copy);
// Names in a folder (recursively) that begin with ".~": leftover temporary copies.
QStringList temporaries(const QString& folder);
