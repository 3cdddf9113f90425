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
// path is the folder's path, for the walk.
void removeLeftovers(int folder, const QString& path,
                     const std::function<bool(const QString& rel)>& keep);

// A run that reaches its end leaves no temporaries, and says so with this mark at the top of the
// backup folder. The next run takes the mark away, durably, before it writes anything, and
// searches the folder only when there was none (a run died on the way, or the folder predates
// the mark): a search of 100,000 copies would otherwise be most of an unchanged run.
inline const QByteArray tidyMark = QByteArrayLiteral(".penvale-backup.tidy");

// Removes the leftovers unless the folder was marked tidy; either way it is not marked any more.
void clearUnlessTidy(int folder, const QString& path,
                     const std::function<bool(const QString& rel)>& keep);
// Marks the folder tidy: called when a run ends, its temporaries all gone.
void markTidy(int folder);

} // namespace Backup::detail
