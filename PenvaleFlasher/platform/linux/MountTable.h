// Reading the kernel's mount table (/proc/self/mountinfo) into the volumes a user would call
// their own. Pure functions of their inputs, so a committed sample of the table tests them.
#pragma once

#include "platform/MountedVolumes.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

namespace MountTable {

// One line of mountinfo, the fields this reader needs.
struct Mount {
    QString root;       // the folder of the file system that is mounted ("/" unless a bind mount)
    QString mountPoint; // where it is mounted, unescaped
    QString fsType;
    QString source; // the device, e.g. "/dev/sdb1"

    bool operator==(const Mount&) const = default;
};

// Every well-formed line, in the table's order; malformed lines are skipped.
QList<Mount> parse(QByteArrayView mountinfo);

// Undoes the table's octal escapes ("\040" is a space).
QString unescape(QByteArrayView field);

// Whether the mount is a volume of its own that a user could have plugged in: a block device,
// not a pseudo or hidden file system, not a bind mount, not one of the system's own mounts.
bool isUserVolume(const Mount& mount);

// Labels from a udev by-label folder (links named by label, pointing at the device), keyed by
// the device's file name ("sdb1", "dm-0").
QHash<QString, QString> labelsByDevice(const QString& byLabelFolder);

// Undoes udev's "\x20"-style escapes in a link name.
QString decodeLabel(const QString& linkName);

// The user volumes of the table, each named by its label when labels has one.
QList<Platform::MountedVolume> volumes(QByteArrayView mountinfo,
                                       const QHash<QString, QString>& labels);

} // namespace MountTable
