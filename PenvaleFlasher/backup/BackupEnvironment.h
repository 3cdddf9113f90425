// What a backup run asks of the world around it, in one value: the computer's answers for the
// sync checks, and the failures real hardware makes (an unreadable drive file, a disk that fills
// or a stick pulled mid-copy) for tests to bring about. Each run started on a worker is handed
// its own copy, since it reads it from that thread; unset fault hooks cost nothing.
#pragma once

#include "backup/CloudProbe.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace Backup {

struct Environment {
    CloudSync::Probe probe;

    // True makes opening this file (or folder) for reading fail, as an unreadable one does.
    std::function<bool(const QString& path)> failRead;
    // Asked after each piece written to a temporary copy; true makes that write fail.
    std::function<bool(const QString& copy, int64_t written)> failWrite;
    // Called in the re-check pass for each candidate, in order, before they are looked at.
    std::function<void(const QString& rel)> beforeRecheck;

    // The pause before a copy that did not prove itself is tried again.
    std::chrono::milliseconds retryPause{250};

    // Called once when a run has to wait for another run into the same backup folder.
    std::function<void()> waiting;

    // The real computer, no faults.
    static Environment system() {
        Environment environment;
        environment.probe = CloudSync::Probe::system();
        return environment;
    }
};

} // namespace Backup
