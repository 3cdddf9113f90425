// One flag that every thread of a write watches: the first failure, or the parent going away,
// stops all of them. Queues register themselves so that a stop also wakes a thread that waits.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class Stop {
public:
    enum class Why { none, failed, parentGone };

    // Records the first reason and wakes every registered waiter; later calls change nothing.
    void fail(std::string message);
    void parentGone();

    bool stopped() const { return why_.load(std::memory_order_acquire) != Why::none; }
    Why why() const { return why_.load(std::memory_order_acquire); }
    std::string message() const;

    // wake runs (once) when the stop happens, or at once if it already has. It must not call
    // back into Stop. clearWaiters() forgets them all, before what they wake goes away.
    void onStop(std::function<void()> wake);
    void clearWaiters();

private:
    void stop(Why why, std::string message);

    mutable std::mutex mutex_;
    std::atomic<Why> why_{Why::none};
    std::string message_;
    std::vector<std::function<void()>> waiters_;
};

// Watches standard input on a thread of its own: the launcher holds the other end, so its end
// of file means the parent has gone, and the write must stop. Anything read is ignored.
void watchParent(Stop& stop);
