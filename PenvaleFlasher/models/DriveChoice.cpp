/*
 * Looks the chosen root up in the scanned list at each call, so a root no longer listed gives
 * none.
 */
#include "models/DriveChoice.h"

#include "drives/Volumes.h"

std::optional<PvVolume> DriveChoice::volume() const {
    if (!root_) return std::nullopt;
    for (const PvVolume& v : volumes_)
        if (v.root == *root_) return v;
    return std::nullopt;
}

bool DriveChoice::rescan() {
    if (pinned_) return false;
    // The list changes first, so changed() can fire while the old root is still set.
    setVolumes(Volumes::scan());
    setRoot(volumes_.isEmpty() ? std::nullopt : std::optional(volumes_.first().root));
    return true;
}
