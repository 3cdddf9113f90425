// One day of a drive's day list, copied out of the core for display.
#pragma once

#include <cstdint>

struct DayRow {
    uint32_t day = 0; // day number: 1 is 1980-01-01
    uint32_t words = 0;
    uint32_t secs = 0;

    bool operator==(const DayRow&) const = default;
};
