// Points where tests reach into the engine: failures that real hardware makes (an unreadable
// drive file, a disk that fills or a stick pulled mid-copy), a moment inside a run, and the
// automatic machinery's intervals. Unset hooks cost nothing. Set them only while no run is in
// progress: runs read them from worker threads.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace Backup::Seams {

struct Hooks {
    // True makes opening this file for reading fail, as an unreadable drive file does.
    std::function<bool(const QString& path)> failRead;
    // Asked after each piece written to a temporary copy; true makes that write fail.
    std::function<bool(const QString& copy, int64_t written)> failWrite;
    // Called in the re-check pass before each candidate is looked at.
    std::function<void(const QString& rel)> beforeRecheck;

    std::chrono::milliseconds retryPause{250};
    std::chrono::milliseconds repeatInterval{300'000};
    std::chrono::milliseconds settleInterval{3'000};
};

Hooks& hooks();

// Waits until no automatic run is in progress and its result has been delivered.
void waitForAutomaticRuns();

} // namespace Backup::Seams
