// The backup engine: copies the writing on a drive into DEST/Penvale/NAME, proves every copy by
// its SHA-256, re-checks older copies, and never deletes anything in the destination except a
// copy that a proven fresh one replaces. The runs while the application is open are
// AutomaticBackup's.
#pragma once

#include "backup/BackupEnvironment.h"
#include "backup/BackupResult.h"
#include "drives/PvVolume.h"

#include <QString>

#include <optional>

namespace Backup {

// One complete run, synchronously on the calling thread, in the given environment. Waits while
// another run writes the same backup folder, in this process or another.
BackupResult run(const PvVolume& volume, const QString& destination, bool deepVerify,
                 const Environment& environment);

// The same run, or none at once when another run holds the backup folder (automatic runs skip).
std::optional<BackupResult> runIfIdle(const PvVolume& volume, const QString& destination,
                                      bool deepVerify, const Environment& environment);

// NAME: the volume's name trimmed, "Writing stick" when blank, "." or "..", each "/" made "-".
QString folderName(const QString& volumeName);
// TARGET: destination + "/Penvale/" + NAME, joined as plain text.
QString backupFolder(const PvVolume& volume, const QString& destination);
// Whether a drive path (relative to the root) stays off the backup: the drive's keys and
// statistics, settings, autosaves, Finder litter, and the backup's own bookkeeping files.
bool excluded(const QString& rel);
bool excluded(QByteArrayView rel); // the same for its UTF-8
// Whether the folder open at root carries a drive's marks: its key, its statistics, or a fresh
// system image's fonts and welcome document. An empty mount point (the stick not plugged in)
// has none of them.
bool carriesMarks(int root);

} // namespace Backup
