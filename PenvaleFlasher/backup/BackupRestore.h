// Putting a backup back onto a drive: every file a backup folder's manifest records is copied
// onto the drive, each proven twice (the backup's copy against its manifest entry as it is read,
// the drive's new file against the same SHA-256 once it is flushed), and only then given its
// name. Nothing on the drive is ever replaced or deleted: a file the drive already has with other
// content is kept and named.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace BackupRestore {

// One backup in a destination: DEST/Penvale/NAME.
struct Found {
    QString name;
    QString folder;
    QDateTime lastCopy; // when its manifest was last saved
    int files = -1;     // the manifest's entries, when counted

    bool operator==(const Found&) const = default;
};

// Whether backupsIn reads each manifest to count its files (slower for a large backup) or only
// looks for it.
enum class Detail { found, counted };

// The backups in DEST/Penvale, each a folder with a manifest that is not empty, by name.
QList<Found> backupsIn(const QString& destination, Detail detail = Detail::found);

struct Progress {
    int files = 0, totalFiles = 0;
    int64_t bytes = 0, totalBytes = 0;

    bool operator==(const Progress&) const = default;
};

struct Report {
    QString error;        // the run could not take place; nothing was written
    int restored = 0;     // files put on the drive
    int alreadyThere = 0; // files the drive had with the same content
    QStringList kept;     // drive files with other content, left as they are
    QStringList damaged;  // backup copies that do not match their manifest, not used
    QStringList failed;   // files that could not be put on the drive, with the reason

    bool ok() const { return error.isEmpty() && damaged.isEmpty() && failed.isEmpty(); }
    // The lines of the report, for the headless mode and the Backup tab's result.
    QStringList lines() const;
};

// Puts the backup in `folder` (a DEST/Penvale/NAME folder) back onto the drive at `volumeRoot`.
// progress, when given, is told after each file.
Report restore(const QString& folder, const QString& volumeRoot,
               const std::function<void(const Progress&)>& progress = {});

} // namespace BackupRestore
