// A thread that works beside the main thread while the program starts, joined when it goes out
// of scope. It starts on another processor: the scheduler places a new thread beside the thread
// that made it and lets it run first, so the start would otherwise wait for the very work it
// handed off.
#pragma once

#include <functional>

#include <pthread.h>

class StartupThread {
public:
    explicit StartupThread(std::function<void()> work);
    ~StartupThread();
    StartupThread(const StartupThread&) = delete;
    StartupThread& operator=(const StartupThread&) = delete;

private:
    static void* run(void* self);

    std::function<void()> work_;
    cpu_set_t everywhere_{};
    pthread_t thread_{};
    bool started_ = false;
};
