// The platform's mounted volumes, in its own order, with their display names.
#pragma once

#include <QList>
#include <QString>

namespace Platform {

struct MountedVolume {
    QString root; // absolute mount point, no trailing slash
    QString name; // the volume's own name (its label); empty when the platform has none

    bool operator==(const MountedVolume&) const = default;
};

// The volumes a user would call their own, hidden and system mounts left out. PV_VOLUMES, a
// colon-separated list of folders, replaces the platform's list (an empty value gives none),
// for tests, demos and a stick mounted somewhere unusual.
QList<MountedVolume> mountedVolumes();

// The platform's own list, without the PV_VOLUMES override; one implementation per OS.
QList<MountedVolume> systemVolumes();

} // namespace Platform
