// Finding the drives among the mounted volumes. Keeps no state: every scan looks afresh.
#pragma once

#include "drives/PvVolume.h"
#include "platform/MountedVolumes.h"

#include <QList>

namespace Volumes {

// The mounted volumes that are drives, in the platform's order (not sorted): provisioned ones,
// and those that carry the writing system's files but no key yet.
QList<PvVolume> scan();

// The same for a given list of mounted volumes, whatever its source.
QList<PvVolume> scan(const QList<Platform::MountedVolume>& mounted);

} // namespace Volumes
