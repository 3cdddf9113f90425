// Making a whole sample drive folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct SampleOptions {
    std::string dir;
    std::optional<uint64_t> seed; // none: a drive of its own each time
    uint32_t days = 120;
    bool provisioned = true;
    bool fresh = false; // only what a freshly flashed stick holds
};

// Writes the drive into dir, which must be missing or empty. On failure returns false and says
// why in *error.
bool make_sample_drive(const SampleOptions& options, std::string* error);
