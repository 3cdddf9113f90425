// The application's names for the core's result codes.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

enum class PvError : int32_t {
    ok = 0,
    badArgument = -1,
    io = -2,
    notDrive = -3,
    noStats = -4,
    unreadable = -5,
    alreadyProvisioned = -6,
    randomFailed = -7,
    bufferTooSmall = -8,
    noHistory = -9,
};

// The case with this raw value; none outside -9..0, and the caller picks the fallback.
std::optional<PvError> pvErrorFromRaw(int32_t raw);

inline int32_t rawValue(PvError error) {
    return static_cast<int32_t>(error);
}

// The core's fixed text for the case ("unknown error" for noHistory, which has none).
QString coreText(PvError error);
