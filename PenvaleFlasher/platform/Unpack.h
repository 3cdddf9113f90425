// Unpacking a release archive.
#pragma once

#include <QString>

#include <cstdint>

namespace Platform {

struct UnpackLimits {
    int64_t totalBytes = int64_t(4) << 30; // what all entries may hold together
    int64_t entries = 100'000;
};

// Unpacks the zip archive into folder. Refuses (and returns false) on the first entry that is
// absolute, holds "..", is a link that leads out of folder, a device or other special file, or
// that takes the archive over the limits; what was unpacked by then stays for the caller to
// delete.
bool unpackArchive(const QString& archive, const QString& folder, const UnpackLimits& limits = {});

} // namespace Platform
