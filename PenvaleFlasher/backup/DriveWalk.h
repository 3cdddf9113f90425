// Walking a drive for the files a backup considers.
#pragma once

#include "backup/BackupCopy.h"

#include <QList>
#include <QString>

#include <sys/types.h>

namespace Backup::detail {

struct DriveFile {
    QString rel; // "/" between components
    Stamp stamp;
    bool unreadableFolder = false; // a folder that could not be listed, not a file
};

struct WalkResult {
    bool started = false; // the root could be opened
    dev_t device = 0;     // the root's device, to tell later whether the drive is still there
    QList<DriveFile> files;
};

// Every regular file below root, each folder's names in byte order; symbolic links are not
// followed and the folder skip (the backup folder itself, when it lies on the drive) is not
// entered.
WalkResult walkDrive(const QString& root, const QString& skip);

// Whether root is still the folder the walk started on (a pulled stick's mount point is gone,
// or holds another file system).
bool stillThere(const QString& root, dev_t device);

} // namespace Backup::detail
