// One external whole disk, as the disk scanner found it.
#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

struct USBDrive {
    QString id;       // the disk's identifier ("sdb"), without "/dev/"; the value's identity
    QString model;    // the medium's name, spaces and tabs trimmed
    quint64 size = 0; // bytes; 0 for a drive that reports none (an "empty" drive)

    bool operator==(const USBDrive&) const = default;

    // "model  (12.3 GB)   [id]", with GB counting units of 2^30 bytes.
    QString displayLine() const;
};

size_t qHash(const USBDrive& drive, size_t seed = 0);
