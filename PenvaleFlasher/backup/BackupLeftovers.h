// Clearing up after a run that was interrupted (a crash, a pulled cable, a full disk at the
// wrong moment): the hidden temporary files it was writing stay behind in the backup folder.
// The next run, which holds the folder's lock, removes them; nothing else is touched.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace Backup::detail {

// Removes every regular file below the backup folder (open at folder) whose name is one of our
// temporary names: a copy's ".~NAME.XXXXXX.tmp" anywhere, the manifest's ".penvale-backup.XXXXXX"
// at the top. keep(rel) spares a file that is itself a copy of the drive. No link is followed.
void removeLeftovers(int folder, const std::function<bool(const QString& rel)>& keep);

} // namespace Backup::detail
