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

enum class BundleUnpack { unpacked, refused, notAsSigned };

// Unpacks a release archive into folder, holding each bundle at its top (a folder whose name
// ends in ".app") to the bundle's own signature file while it goes. Every entry's name and kind
// is checked first, as unpackArchive checks them (refused). Then nothing is written before the
// signature file verifies, and the first entry that lies outside a bundle (refused), in a
// bundle without a valid signature file, is not listed there as that kind, or holds more bytes
// than listed (notAsSigned) stops the unpacking at once. The content's hashes are left to the
// signature check of the unpacked bundle. What was unpacked by then stays for the caller.
BundleUnpack unpackBundle(const QString& archive, const QString& folder,
                          const UnpackLimits& limits = {});

} // namespace Platform
