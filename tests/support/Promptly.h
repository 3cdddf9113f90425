// A guard for calls that must not wait on a FIFO someone left where a file should be. The call
// runs on a thread of its own; when it has not returned within the guard time, the FIFOs are
// opened from the other side and closed again until it does, which releases a call stuck in
// open(), read() or write(), so a failing test reports instead of hanging. The guard time is
// generous: it bounds a hang, it does not measure speed.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

template <class Work>
bool returnsPromptly(Work&& work, const std::vector<std::string>& fifos,
                     std::chrono::seconds guard = std::chrono::seconds(20)) {
    std::signal(SIGPIPE, SIG_IGN); // a released writer sees a failed write, not a signal
    auto done = std::async(std::launch::async, std::forward<Work>(work));
    if (done.wait_for(guard) == std::future_status::ready) {
        done.get();
        return true;
    }
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const std::string& fifo : fifos) {
            for (int side : {O_WRONLY, O_RDONLY}) {
                const int fd = ::open(fifo.c_str(), side | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
        }
    }
    done.get();
    return false;
}
