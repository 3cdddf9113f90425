// The disks the system can be installed onto, and unmounting one before it is written: a
// provider interface with one implementation per system, and a second one that asks a
// property-list disk tool (PV_DISKUTIL). Every call asks afresh; nothing is cached. All calls
// block until their child processes end, and any thread may make them.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// One external whole disk, as a disk provider found it.
struct USBDrive {
    QString id;       // the disk's identifier ("sdb"), without "/dev/"; the value's identity
    QString model;    // the medium's name, spaces and tabs trimmed
    quint64 size = 0; // bytes; 0 for a drive that reports none (an "empty" drive)

    bool operator==(const USBDrive&) const = default;

    // "model  (12.3 GB)   [id]", with GB counting units of 2^30 bytes.
    QString displayLine() const;
};

size_t qHash(const USBDrive& drive, size_t seed = 0);

class DiskProvider {
public:
    virtual ~DiskProvider() = default;

    // The external whole disks, in the order the system lists them; never fails (any trouble
    // gives fewer drives).
    virtual QList<USBDrive> externalDrives() const = 0;

    // Force-unmounts every volume of one whole disk ("/dev/sdb"); true when that worked.
    virtual bool unmountDisk(const QString& wholeDisk) const = 0;
};

namespace Platform {

// The provider in use: with PV_DISKUTIL set, the property-list tool it names; otherwise the
// system's own disks, never offering the disk that holds the application's resources or its
// executable.
std::unique_ptr<DiskProvider> diskProvider();

// The system's own disks. One implementation per OS.
std::unique_ptr<DiskProvider> systemDisks();

} // namespace Platform
