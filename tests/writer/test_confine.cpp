// The confinement, in a child process of its own: what the write needs still works, and the rest
// fails with EPERM (or, for what the kernel checks itself, with the kernel's own error).
#include "Confine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// 0 when the call worked, else its errno.
int outcome(long result) {
    // errno means something only after a failed call, so it is read at once and only then.
    return result < 0 ? errno : 0;
}

int mapping(int protection) {
    void* p = mmap(nullptr, 4096, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return errno;
    munmap(p, 4096);
    return 0;
}

// The cases run in a forked child, so that the confinement does not fall on the test process. The
// child sends back one number for the filter and one for each case, and the parent compares them.
TEST(Confine, LeavesTheWritersCallsAndRefusesTheRest) {
    if (!confinedBuild) GTEST_SKIP() << "a sanitizer build is not confined";
    int sideways[2]; // a descriptor open before, like the image and the drive
    ASSERT_EQ(pipe(sideways), 0);
    // The order counts: the write puts one byte in the pipe for the read after it, which would
    // otherwise block.
    struct Case {
        const char* what;
        std::function<int()> call;
        int expected;
    } cases[] = {
        {"write to an open file", [&] { return outcome(write(sideways[1], "x", 1)); }, 0},
        {"read from it",
         [&] {
             char c;
             return outcome(read(sideways[0], &c, 1));
         },
         0},
        {"its flags", [&] { return outcome(fcntl(sideways[0], F_GETFL)); }, 0},
        {"a copy of it", [&] { return outcome(fcntl(sideways[0], F_DUPFD, 10)); }, EPERM},
        {"the size ioctl (not a disk)",
         [&] {
             // ENOTTY is the kernel's own answer for a pipe, so it shows that the call got
             // through; a refusal would be EPERM.
             uint64_t n;
             return outcome(ioctl(sideways[0], BLKGETSIZE64, &n));
         },
         ENOTTY},
        {"another ioctl",
         [&] {
             // FIONREAD works on a pipe, so EPERM here can only come from the confinement.
             int n;
             return outcome(ioctl(sideways[0], FIONREAD, &n));
         },
         EPERM},
        {"memory", [] { return mapping(PROT_READ | PROT_WRITE); }, 0},
        {"executable memory", [] { return mapping(PROT_READ | PROT_EXEC); }, EPERM},
        {"a thread",
         [] {
             // Starts as an error, so 0 proves that the thread's body ran.
             int ran = EINVAL;
             std::thread([&] { ran = 0; }).join();
             return ran;
         },
         0},
        {"opening a file", [] { return outcome(open("/etc/passwd", O_RDONLY)); }, EPERM},
        {"a new process", [] { return outcome(fork()); }, EPERM},
        {"a socket", [] { return outcome(socket(AF_INET, SOCK_STREAM, 0)); }, EPERM},
        {"a signal to another", [] { return outcome(kill(1, 0)); }, EPERM},
    };
    // Opened before the fork, as the child can open nothing once confined.
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Confinement c = confine();
        std::vector<int> got{c.filtered ? 0 : -1};
        for (const Case& k : cases) got.push_back(k.call());
        // One small write, 14 ints, reaches the parent whole in a single read.
        const ssize_t n = write(results[1], got.data(), got.size() * sizeof(int));
        // _exit() skips the exit handlers and buffers inherited from the test process.
        _exit(n < 0 ? 1 : 0);
    }
    // With this end still open here, the read below would hang if the child died before writing.
    close(results[1]);
    std::vector<int> got(std::size(cases) + 1, -2);
    const ssize_t n = read(results[0], got.data(), got.size() * sizeof(int));
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(n, ssize_t(got.size() * sizeof(int))) << "the child was killed: " << status;
    EXPECT_EQ(got[0], 0) << "the filter is in force";
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(got[i + 1], cases[i].expected) << cases[i].what;
}

} // namespace
