#include "platform/linux/MountTable.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace MountTable {

namespace {

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Mount points where the system itself lives, and the trees below the first group.
const QStringList systemPoints = {u"/"_s,    u"/boot"_s, u"/efi"_s, u"/home"_s, u"/usr"_s,
                                  u"/var"_s, u"/opt"_s,  u"/srv"_s, u"/tmp"_s,  u"/root"_s};
const QStringList systemTrees = {u"/boot/"_s, u"/usr/"_s, u"/var/"_s, u"/proc/"_s,
                                 u"/sys/"_s,  u"/dev/"_s, u"/snap/"_s};

// File systems on a block device that are still not a user's volume: snap and live-system
// images.
const QStringList imageTypes = {u"squashfs"_s, u"erofs"_s};

bool isSystemMountPoint(const QString& point) {
    if (systemPoints.contains(point)) return true;
    for (const QString& tree : systemTrees) {
        if (point.startsWith(tree) || point == tree.chopped(1)) return true;
    }
    // The run-time folder is the system's, except where udisks mounts removable media.
    if (point == u"/run" || point.startsWith(u"/run/")) return !point.startsWith(u"/run/media/");
    return false;
}

// A dot folder anywhere on the way, as file managers hide them.
bool isHidden(const QString& point) {
    const QStringList parts = point.split(u'/', Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString& part) { return part.startsWith(u'.'); });
}

// The device's file name after following its links (/dev/mapper/x is dm-0 in by-label).
QString deviceName(const QString& source) {
    const QString canonical = QFileInfo(source).canonicalFilePath();
    return QFileInfo(canonical.isEmpty() ? source : canonical).fileName();
}

} // namespace

QString unescape(QByteArrayView field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out.append(
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return QString::fromUtf8(out);
}

QList<Mount> parse(QByteArrayView mountinfo) {
    QList<Mount> mounts;
    for (QByteArrayView line : QByteArray(mountinfo.data(), mountinfo.size()).split('\n')) {
        // id parent major:minor root point options [optional fields...] - type source super
        const QList<QByteArray> fields = line.toByteArray().split(' ');
        const qsizetype separator = fields.indexOf("-", 6);
        if (fields.size() < 10 || separator < 0 || separator + 2 >= fields.size()) continue;
        mounts.append({unescape(fields[3]), unescape(fields[4]), unescape(fields[separator + 1]),
                       unescape(fields[separator + 2])});
    }
    return mounts;
}

bool isUserVolume(const Mount& mount) {
    // Pseudo file systems (proc, tmpfs, fuse daemons, autofs) name no device.
    if (!mount.source.startsWith(u"/dev/")) return false;
    if (mount.root != u"/" || !mount.mountPoint.startsWith(u'/')) return false;
    if (imageTypes.contains(mount.fsType)) return false;
    return !isSystemMountPoint(mount.mountPoint) && !isHidden(mount.mountPoint);
}

QString decodeLabel(const QString& linkName) {
    QByteArray out;
    const QByteArray in = linkName.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x' &&
            hexValue(QChar::fromLatin1(in[i + 2])) >= 0 &&
            hexValue(QChar::fromLatin1(in[i + 3])) >= 0) {
            out.append(char(hexValue(QChar::fromLatin1(in[i + 2])) * 16 +
                            hexValue(QChar::fromLatin1(in[i + 3]))));
            i += 3;
        } else {
            out.append(in[i]);
        }
    }
    return QString::fromUtf8(out);
}

QHash<QString, QString> labelsByDevice(const QString& byLabelFolder) {
    QHash<QString, QString> labels;
    const QDir folder(byLabelFolder);
    for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDot |
                                                      QDir::NoDotDot | QDir::Hidden)) {
        if (!link.isSymLink()) continue;
        labels.insert(QFileInfo(link.symLinkTarget()).fileName(), decodeLabel(link.fileName()));
    }
    return labels;
}

QList<Platform::MountedVolume> volumes(QByteArrayView mountinfo,
                                       const QHash<QString, QString>& labels) {
    QList<Platform::MountedVolume> found;
    for (const Mount& mount : parse(mountinfo)) {
        if (!isUserVolume(mount)) continue;
        found.append({mount.mountPoint, labels.value(deviceName(mount.source))});
    }
    return found;
}

} // namespace MountTable
