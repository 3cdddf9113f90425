#include "Stop.h"

#include <cerrno>
#include <thread>
#include <unistd.h>

void Stop::stop(Why why, std::string message) {
    // The waiters run under the lock, so once clearWaiters() returns none of them is running.
    std::lock_guard lock(mutex_);
    if (why_.load() != Why::none) return;
    message_ = std::move(message);
    why_.store(why, std::memory_order_release);
    for (auto& wake : waiters_) wake();
    waiters_.clear();
}

void Stop::fail(std::string message) {
    stop(Why::failed, std::move(message));
}

void Stop::parentGone() {
    stop(Why::parentGone, {});
}

std::string Stop::message() const {
    std::lock_guard lock(mutex_);
    return message_;
}

void Stop::onStop(std::function<void()> wake) {
    {
        std::lock_guard lock(mutex_);
        if (why_.load() == Why::none) {
            waiters_.push_back(std::move(wake));
            return;
        }
    }
    wake();
}

void Stop::clearWaiters() {
    std::lock_guard lock(mutex_);
    waiters_.clear();
}

void watchParent(Stop& stop) {
    std::thread([&stop] {
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n > 0 || (n < 0 && errno == EINTR)) continue;
            stop.parentGone();
            return;
        }
    }).detach();
}
