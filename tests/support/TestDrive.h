// Drive folders for the application's tests: a temporary root, files placed in it by hand or by
// pv-sample-drive, and PV_VOLUMES pointed at the drives a test mounts.
#pragma once

#include "EnvironmentGuard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>

class TestDrive {
public:
    TestDrive();

    const QString& root() const { return root_; }
    QString path(const QString& relative) const { return root_ + u'/' + relative; }

    // Writes the file, creating its folders.
    void write(const QString& relative, const QByteArray& bytes) const;
    void makeFolder(const QString& relative) const;
    void remove(const QString& relative) const;
    bool exists(const QString& relative) const;
    QByteArray read(const QString& relative) const;

    // Runs pv-sample-drive on this root with the given options (--seed, --days, --fresh ...).
    void makeSample(const QStringList& options = {}) const;

private:
    QTemporaryDir dir_;
    QString root_;
};

// Mounts exactly these folders for Volumes::scan() while it lives; then what was mounted before
// is back.
class MountedDrives {
public:
    explicit MountedDrives(std::initializer_list<QString> roots);
    MountedDrives(const MountedDrives&) = delete;
    MountedDrives& operator=(const MountedDrives&) = delete;

private:
    EnvironmentGuard volumes_;
};
