/*
 * Turns lsblk's JSON into disks and picks those that may be offered for installing. parse() builds
 * a Disk from each named top-level node, with collect() folding in the mounts and device numbers
 * of everything beneath it. complete() then fills gaps from sysfs, the one step here that reads
 * the file system, and externalDrives() filters and converts what is left. complete() belongs
 * before the filter: a disk with an empty transport and neither flag set counts as not pluggable.
 */
#include "platform/linux/BlockDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace BlockDevices {

namespace {

// Null, a missing key and a number all come out as an empty string, so callers need only test
// isEmpty().
QString text(const QJsonValue& value) {
    return value.isString() ? value.toString().trimmed() : QString();
}

// true/false, or "1"/"0" from lsblk before 2.37.
bool flag(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    return value.isString() && value.toString().trimmed() == u"1"_s;
}

// A size as a number or, before lsblk 2.33, as text; 0 when it is neither, or beyond 64 bits.
quint64 bytes(const QJsonValue& value) {
    if (value.isDouble()) {
        const double size = value.toDouble();
        // The range is tested before the cast because converting a double of 2^64 or more to
        // quint64 is undefined.
        return size > 0 && size < 0x1p64 ? static_cast<quint64>(size) : 0;
    }
    bool ok = false;
    const quint64 n = value.toString().trimmed().toULongLong(&ok);
    return ok ? n : 0;
}

// The mount points of one node: "mountpoints" (an array) or the older "mountpoint".
QStringList pointsOf(const QJsonObject& node) {
    QStringList points;
    for (const QJsonValue& p : node.value(u"mountpoints"_s).toArray())
        if (p.isString() && !p.toString().isEmpty()) points << p.toString();
    // The older key counts only when the array gave nothing, so a point reported under both is not
    // listed twice.
    if (const QString one = text(node.value(u"mountpoint"_s)); !one.isEmpty() && points.isEmpty())
        points << one;
    return points;
}

// The node and everything beneath it, into the disk's mounts and devices.
void collect(const QJsonObject& node, Disk& disk, int depth = 0) {
    const QString device = text(node.value(u"path"_s));
    for (const QString& point : pointsOf(node)) disk.mounts.append({device, point});
    if (const QString majMin = text(node.value(u"maj:min"_s)); !majMin.isEmpty())
        disk.devices << majMin;
    // The node itself is already recorded at this point; the limit only ends the descent, so
    // depths 0 to 17 are read.
    if (depth > 16) return;
    for (const QJsonValue& child : node.value(u"children"_s).toArray())
        collect(child.toObject(), disk, depth + 1);
}

QString readLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

} // namespace

QStringList lsblkArguments() {
    return {u"--json"_s, u"--bytes"_s, u"--output"_s,
            u"NAME,PATH,MAJ:MIN,TYPE,TRAN,RM,HOTPLUG,SIZE,VENDOR,MODEL,MOUNTPOINTS"_s};
}

QList<Disk> parse(QByteArrayView json) {
    QList<Disk> disks;
    // Malformed JSON gives a null document and so an empty list, which looks the same as no disks.
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray());
    for (const QJsonValue& value : doc.object().value(u"blockdevices"_s).toArray()) {
        const QJsonObject node = value.toObject();
        Disk disk;
        disk.name = text(node.value(u"name"_s));
        disk.type = text(node.value(u"type"_s));
        // The name builds the sysfs path in complete() and identifies the drive in driveOf(), so a
        // node without one is dropped.
        if (disk.name.isEmpty()) continue;
        disk.transport = text(node.value(u"tran"_s));
        disk.removable = flag(node.value(u"rm"_s));
        disk.hotplug = flag(node.value(u"hotplug"_s));
        disk.size = bytes(node.value(u"size"_s));
        disk.vendor = text(node.value(u"vendor"_s));
        disk.model = text(node.value(u"model"_s));
        collect(node, disk);
        disks.append(disk);
    }
    return disks;
}

void complete(Disk& disk, const QString& sysRoot) {
    const QString node = sysRoot + u"/block/"_s + disk.name;
    if (disk.transport.isEmpty()) {
        // Resolves the link under block/ to the device's real place, whose path names the buses
        // above it. A missing node gives an empty path and leaves the transport empty. A path that
        // shows both buses counts as "mmc", since that is tested first.
        const QString where = QFileInfo(node).canonicalFilePath();
        if (where.contains(u"/mmc_host/"_s))
            disk.transport = u"mmc"_s;
        else if (where.contains(u"/usb"_s))
            disk.transport = u"usb"_s;
    }
    if (disk.vendor.isEmpty() && disk.model.isEmpty())
        disk.model = readLine(node + u"/device/name"_s); // what an SD card calls itself
}

bool holdsSystem(const Disk& disk) {
    static const QStringList system = {u"/"_s,    u"/boot"_s, u"/boot/efi"_s, u"/usr"_s,
                                       u"/var"_s, u"/home"_s, u"[SWAP]"_s};
    // Points are compared whole, so a stick at /media/ann/PENVALE does not match "/".
    for (const Mounted& m : disk.mounts)
        if (system.contains(m.point)) return true;
    return false;
}

bool isPluggable(const Disk& disk) {
    static const QRegularExpression emmcArea(u"^mmcblk\\d+(boot\\d+|rpmb)$"_s);
    // "mmcblk0boot0" and "mmcblk0rpmb" match and are turned away; "mmcblk0" itself does not match
    // and goes on to the transport test.
    if (disk.type != u"disk"_s || emmcArea.match(disk.name).hasMatch()) return false;
    return disk.transport == u"usb"_s || disk.transport == u"mmc"_s || disk.removable ||
           disk.hotplug;
}

bool isExternal(const Disk& disk, const QStringList& keptOff) {
    if (!isPluggable(disk) || holdsSystem(disk)) return false;
    // The list includes partitions, so keeping off "8:17" rules out the whole disk that holds it.
    for (const QString& device : disk.devices)
        if (keptOff.contains(device)) return false;
    return true;
}

QString mediaName(const Disk& disk) {
    // Trimming removes the joining blank when vendor or model is empty, and leaves nothing when
    // both are.
    return (disk.vendor + u' ' + disk.model).trimmed();
}

USBDrive driveOf(const Disk& disk) {
    const QString name = mediaName(disk);
    return {disk.name, name.isEmpty() ? u"USB drive"_s : name, disk.size};
}

QList<USBDrive> externalDrives(const QList<Disk>& disks, const QStringList& keptOff) {
    QList<USBDrive> drives;
    for (const Disk& disk : disks)
        if (isExternal(disk, keptOff)) drives.append(driveOf(disk));
    return drives;
}

} // namespace BlockDevices
