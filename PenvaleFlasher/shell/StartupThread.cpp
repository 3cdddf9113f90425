/*
 * Runs one piece of work on a new thread that is created barred from the creator's processor and
 * then lifts that bar itself; if no thread starts, the constructor does the work before it
 * returns.
 */
#include "shell/StartupThread.h"

#include <sched.h>

StartupThread::StartupThread(std::function<void()> work)
    : work_(std::move(work)) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const int here = sched_getcpu();
    if (here >= 0 && sched_getaffinity(0, sizeof everywhere_, &everywhere_) == 0) {
        cpu_set_t elsewhere = everywhere_;
        CPU_CLR(here, &elsewhere);
        // Where the process may use a single processor, taking it out leaves an empty set, so the
        // thread keeps the default affinity.
        if (CPU_COUNT(&elsewhere) > 0)
            pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere);
    }
    started_ = pthread_create(&thread_, &attributes, &StartupThread::run, this) == 0;
    pthread_attr_destroy(&attributes);
    if (!started_) work_(); // no thread to spare: the work is done here
}

StartupThread::~StartupThread() {
    // After a failed start thread_ names no thread to join.
    if (started_) pthread_join(thread_, nullptr);
}

void* StartupThread::run(void* self) {
    auto* thread = static_cast<StartupThread*>(self);
    // Free to move again once started.
    if (CPU_COUNT(&thread->everywhere_) > 0)
        pthread_setaffinity_np(pthread_self(), sizeof thread->everywhere_, &thread->everywhere_);
    thread->work_();
    return nullptr;
}
