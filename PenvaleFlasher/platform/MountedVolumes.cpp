#include "platform/MountedVolumes.h"

#include <QDir>
#include <QFileInfo>

namespace Platform {

namespace {

// Folders named in PV_VOLUMES, made absolute and clean ("/a/b/" reads as "/a/b").
QList<MountedVolume> volumesFromList(const QString& list) {
    QList<MountedVolume> volumes;
    for (const QString& piece : list.split(u':', Qt::SkipEmptyParts)) {
        volumes.append({QDir::cleanPath(QFileInfo(piece).absoluteFilePath()), QString()});
    }
    return volumes;
}

} // namespace

QList<MountedVolume> mountedVolumes() {
    if (qEnvironmentVariableIsSet("PV_VOLUMES")) {
        return volumesFromList(qEnvironmentVariable("PV_VOLUMES"));
    }
    return systemVolumes();
}

} // namespace Platform
