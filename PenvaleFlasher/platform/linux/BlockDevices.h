// Reading the kernel's disks from `lsblk --json --bytes` (and sysfs where lsblk is silent) into
// the drives offered for installing. Pure functions of their inputs, so committed samples of
// lsblk's output test them.
#pragma once

#include "platform/Disks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace BlockDevices {

// The columns every lsblk call here asks for.
QStringList lsblkArguments();

struct Mounted {
    QString device; // "/dev/sdb1"
    QString point;  // "/media/ann/PENVALE", or "[SWAP]"

    bool operator==(const Mounted&) const = default;
};

// One device of lsblk's top level and everything on it (partitions, and what sits on them).
struct Disk {
    QString name;      // "sdb"
    QString type;      // "disk" for a whole disk; "loop", "rom", ...
    QString transport; // "usb", "mmc", "nvme", "sata", ...; empty when lsblk did not say
    bool removable = false;
    bool hotplug = false;
    quint64 size = 0;
    QString vendor; // trimmed
    QString model;  // trimmed
    QList<Mounted> mounts;
    QStringList devices; // "major:minor" of the disk and of everything on it
};

// The top-level devices of lsblk's JSON, in its order. Older lsblk versions print flags and
// sizes as strings and a single "mountpoint"; both forms are read.
QList<Disk> parse(QByteArrayView json);

// Fills in what lsblk left out: the transport from where the disk sits in sysfs (under a USB
// or an MMC host), and an SD card's own name as its model.
void complete(Disk& disk, const QString& sysRoot);

// A mounted system file system (/, /boot, /boot/efi, /usr, /var, /home) or swap on the disk.
bool holdsSystem(const Disk& disk);

// A whole disk one plugs in: on USB or an SD slot, or flagged removable or hot-pluggable, and
// not one of an eMMC chip's fixed boot or replay-protected areas.
bool isPluggable(const Disk& disk);

// Offered for installing: pluggable, holding no system, none of keptOff ("major:minor") on it.
bool isExternal(const Disk& disk, const QStringList& keptOff);

// Vendor and model, as the drive names itself; empty when it does not.
QString mediaName(const Disk& disk);

// The drive a disk is offered as: named by vendor and model (or an SD card's own name), else
// "USB drive".
USBDrive driveOf(const Disk& disk);

// The disks offered for installing (isExternal), in lsblk's order.
QList<USBDrive> externalDrives(const QList<Disk>& disks, const QStringList& keptOff);

} // namespace BlockDevices
