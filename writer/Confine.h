// Once the image and the drive are open, the writer needs nothing of the system but reading the
// one, writing, syncing and reading back the other, reporting, and the threads that do it. It
// then gives up the rest, so that a fault in reading an image cannot be turned into more:
//   - no new privileges: nothing it might start could gain any;
//   - Landlock, where the kernel has it, with no file system access at all: nothing can be
//     opened, made, renamed or removed by path;
//   - a system call filter allowing only those calls: no opening, no new processes, no
//     executable memory, no signals to others, no sockets. Anything else fails with EPERM.
#pragma once

#include <string>

// A sanitizer build (never shipped) is not confined: the sanitizers' run-time reads /proc and the
// executable, and starts a tracing process of its own to report, which the confinement refuses.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool confinedBuild = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool confinedBuild = false;
#else
constexpr bool confinedBuild = true;
#endif
#else
constexpr bool confinedBuild = true;
#endif

struct Confinement {
    int landlockAbi = 0; // 0: the kernel has no Landlock
    bool filtered = false;
    std::string problem; // why a step failed; empty when all held
};

// Confines the calling thread and every thread it starts later; call it while it is the only
// one. Does nothing in a sanitizer build.
Confinement confine();
