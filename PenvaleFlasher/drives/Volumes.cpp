#include "drives/Volumes.h"

#include "drives/Drive.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Volumes {

namespace {

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

// Written statistics, or a fresh system image (its fonts and its welcome document), mark a
// drive that has no key yet.
bool carriesSystemFiles(const QString& root) {
    if (exists(root + u"/stats.db"_s)) return true;
    return exists(root + u"/fonts"_s) && exists(root + u"/Welcome to Penvale.md"_s);
}

QString lastComponent(const QString& root) {
    const QString name = QFileInfo(root).fileName();
    return name.isEmpty() ? root : name;
}

} // namespace

QList<PvVolume> scan() {
    return scan(Platform::mountedVolumes());
}

QList<PvVolume> scan(const QList<Platform::MountedVolume>& mounted) {
    QList<PvVolume> drives;
    for (const Platform::MountedVolume& volume : mounted) {
        const bool provisioned = Drive::isDrive(volume.root);
        if (!provisioned && !carriesSystemFiles(volume.root)) continue;
        const QString name = volume.name.isEmpty() ? lastComponent(volume.root) : volume.name;
        drives.append({volume.root, name, provisioned});
    }
    return drives;
}

} // namespace Volumes
