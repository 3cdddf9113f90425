// Copying one file so that a good copy is never lost: the new copy is written beside the old
// one under a hidden temporary name, flushed to the disk, read back from the disk and
// fingerprinted, and only a proven copy is renamed over the old one.
#pragma once

#include "backup/BackupEnvironment.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ctime>
#include <optional>

namespace Backup::detail {

// A drive file's size and modification time, as a run compares them.
struct Stamp {
    int64_t size = 0;
    timespec mtime{};

    // Whole seconds since 1970, the fraction dropped toward zero.
    int64_t seconds() const { return int64_t(mtime.tv_sec); }
};

// lstat of path; a value that cannot be read is size 0 and the earliest time.
Stamp stampOf(const QString& path);

// SHA-256 of the file as lower-case hex (a link is not followed), opened as the environment
// allows. With fromDisk what is hashed comes from the disk, not from memory.
std::optional<QString> hashFile(const QString& path, bool fromDisk, const Environment& environment);

// Copies src to dst with the given modification time and proves the copy. Returns the
// fingerprint; or none, with the line for the result's failed list in *failure.
std::optional<QString> copyVerified(const QString& src, const QString& dst, const timespec& mtime,
                                    const Environment& environment, QString* failure);

// The hidden temporary name pattern for a copy of dst: ".~NAME.XXXXXX.tmp" beside it. Sync
// clients skip names beginning with ".~".
QByteArray temporaryPattern(const QString& dst);

} // namespace Backup::detail
