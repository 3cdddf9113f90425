// A mounted volume recognised as a drive. Lists and pickers identify it by root.
#pragma once

#include <QHash>
#include <QString>

struct PvVolume {
    QString root;             // mount point, no trailing slash
    QString name;             // display name
    bool provisioned = false; // its drive key loads

    bool operator==(const PvVolume&) const = default;
};

inline size_t qHash(const PvVolume& volume, size_t seed = 0) {
    return qHashMulti(seed, volume.root, volume.name, volume.provisioned);
}
