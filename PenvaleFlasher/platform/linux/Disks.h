// The Linux disks: lsblk and sysfs describe them; udisks over D-Bus unmounts them while its
// service runs, udisksctl or umount otherwise.
#pragma once

#include "platform/Disks.h"

#include <QStringList>

#include <functional>

namespace Platform {

class LinuxDisks final : public DiskProvider {
public:
    // Where the provider finds what it asks; real() is this machine's.
    struct System {
        QString lsblk;     // the lsblk program
        QString udisksctl; // udisks' command-line client, for when its service is not reachable
        QString umount;    // the last resort
        QString sysRoot;   // where sysfs is mounted
        // The D-Bus address of the bus udisks serves; empty for the system bus.
        QString udisksBus;
        // Files whose disks are never offered (the images, the executable); asked at every
        // scan.
        std::function<QStringList()> keepOff;

        static System real();
    };

    explicit LinuxDisks(System system);

    // The pluggable whole disks holding no system mount and none of keepOff's files.
    QList<USBDrive> externalDrives() const override;
    // Unmounts every volume of the disk ("/dev/sdb" or "sdb") by force; true when none is left
    // mounted.
    bool unmountDisk(const QString& wholeDisk) const override;

private:
    System system_;
};

} // namespace Platform
