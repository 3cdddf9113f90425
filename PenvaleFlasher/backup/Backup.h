// The backup engine: copies the writing on a drive into DEST/Penvale/NAME, proves every copy by
// its SHA-256, re-checks older copies, and never deletes anything in the destination except a
// copy that a proven fresh one replaces. Also the automatic machinery that runs it while the
// application is open: a repeating timer and a watch on the drive's top folder.
#pragma once

#include "backup/BackupResult.h"
#include "drives/PvVolume.h"

#include <QString>

#include <functional>
#include <optional>

namespace Backup {

// One complete run, synchronously on the calling thread. Waits while another run writes the
// same backup folder, in this process or another.
BackupResult run(const PvVolume& volume, const QString& destination, bool deepVerify);

// The same run, or none at once when another run holds the backup folder (automatic runs skip).
std::optional<BackupResult> runIfIdle(const PvVolume& volume, const QString& destination,
                                      bool deepVerify);

// SHA-256 of the file's content as 64 lower-case hex digits, read in 64 KiB pieces; none when
// the file cannot be opened or read to its end.
std::optional<QString> hashFile(const QString& path);

// NAME: the volume's name trimmed, "Writing stick" when blank, each "/" made "-".
QString folderName(const QString& volumeName);
// TARGET: destination + "/Penvale/" + NAME, joined as plain text.
QString backupFolder(const PvVolume& volume, const QString& destination);
// Whether a drive path (relative to the root) stays off the backup: the drive's keys and
// statistics, settings, autosaves, Finder litter, and the backup's own bookkeeping files.
bool excluded(const QString& rel);

// Settings: "backupDestination" (empty when unset) and "backupAutomatic" (on unless stored as
// off).
QString destination();
bool automatic();

using VolumeProvider = std::function<std::optional<PvVolume>()>;
using ResultReceiver = std::function<void(const BackupResult&)>;

// Installs the provider of the volume to back up and the receiver of automatic results
// (replacing earlier ones), restarts the 300-second timer, and rewatches. Main thread only.
void start(VolumeProvider currentVolume, ResultReceiver report);
// One automatic run on a utility-priority worker, when automatic backup is on, a destination
// is set and the provider gives a volume; the result reaches the receiver on the main thread.
void runNow();
// Re-creates the watch on the current volume's top folder for the current settings.
void rewatch();

} // namespace Backup
