#include "shell/StartupThread.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

namespace {

// The processors the calling thread may run on.
cpu_set_t allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
}

} // namespace

TEST(StartupThread, WorksElsewhereFromTheStartAndIsDoneWhenItGoes) {
    const cpu_set_t everywhere = allowed();
    std::thread::id worker;
    int startedOn = -1;
    cpu_set_t workerAllowed;
    CPU_ZERO(&workerAllowed);
    int before = -1;
    int after = -1;
    {
        before = sched_getcpu();
        const StartupThread thread([&] {
            startedOn = sched_getcpu();
            worker = std::this_thread::get_id();
            workerAllowed = allowed();
        });
        after = sched_getcpu();
    }
    EXPECT_NE(worker, std::thread::id());
    EXPECT_NE(worker, std::this_thread::get_id());
    // Free to go anywhere the program may, once started.
    EXPECT_TRUE(CPU_EQUAL(&workerAllowed, &everywhere));
    // Never on the processor of the thread that started it, where it would run first and make
    // that thread wait; unless that thread moved meanwhile, or there is no other processor.
    if (CPU_COUNT(&everywhere) > 1 && before == after) {
        EXPECT_NE(startedOn, before);
    }
}
