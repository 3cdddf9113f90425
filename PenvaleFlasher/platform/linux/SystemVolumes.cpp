// The Linux source of the mounted volumes: the kernel's mount table, named by udev's labels.
#include "platform/MountedVolumes.h"
#include "platform/linux/MountTable.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace Platform {

QList<MountedVolume> systemVolumes() {
    QFile table(u"/proc/self/mountinfo"_s);
    // /proc files report size 0, so read until the end rather than by size.
    if (!table.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = table.readAll();
    return MountTable::volumes(text, MountTable::labelsByDevice(u"/dev/disk/by-label"_s));
}

} // namespace Platform
