#include "Confine.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr uint32_t thisArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t thisArch = AUDIT_ARCH_AARCH64;
#else
#error "the system call filter knows x86-64 and AArch64 only"
#endif
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "arguments are read as low words");

std::string failure(const char* step) {
    return std::string(step) + ": " + std::strerror(errno);
}

// Every file system right the kernel's Landlock ABI knows: 13 in the first, then REFER (2),
// TRUNCATE (3) and IOCTL_DEV (5).
uint64_t fileSystemRights(int abi) {
    const int count = abi >= 5 ? 16 : abi >= 3 ? 15 : abi >= 2 ? 14 : 13;
    return (uint64_t(1) << count) - 1;
}

// A ruleset that handles every file system right and allows none, in force from here on.
std::string restrictFileSystem(int abi) {
    struct {
        uint64_t handledAccessFs;
    } attributes{fileSystemRights(abi)};
    const long ruleset = syscall(__NR_landlock_create_ruleset, &attributes, sizeof attributes, 0);
    if (ruleset < 0) return failure("Landlock ruleset");
    const long done = syscall(__NR_landlock_restrict_self, ruleset, 0);
    const std::string problem = done == 0 ? std::string() : failure("Landlock");
    close(static_cast<int>(ruleset));
    return problem;
}

// The filter, written as its checks read: each call is allowed, refused or checked on an
// argument, and whatever is not named fails with EPERM.
class Filter {
public:
    Filter() {
        load(offsetof(seccomp_data, arch));
        jump(BPF_JEQ, thisArch, 1, 0);
        give(SECCOMP_RET_KILL_PROCESS); // another architecture's numbers mean other calls
        load(offsetof(seccomp_data, nr));
#ifdef __x86_64__
        jump(BPF_JGE, 0x40000000, 0, 1); // the x32 calls
        give(SECCOMP_RET_KILL_PROCESS);
#endif
    }

    void allow(uint32_t nr) {
        answer(nr, SECCOMP_RET_ALLOW);
    }

    void answer(uint32_t nr, uint32_t action) {
        jumpUnless(nr, 1);
        give(action);
    }

    // nr with argument `arg` equal to one of values.
    void allowWhen(uint32_t nr, unsigned arg, std::vector<uint32_t> values) {
        const auto n = static_cast<uint8_t>(values.size());
        jumpUnless(nr, static_cast<uint8_t>(n + 3));
        load(argument(arg));
        for (uint8_t i = 0; i < n; i++) // a match jumps over the rest and the refusal
            jump(BPF_JEQ, values[i], static_cast<uint8_t>(n - i), 0);
        refuse();
        give(SECCOMP_RET_ALLOW);
    }

    // nr with the bits of mask all clear (wanted false) or any set (wanted true) in `arg`.
    void allowWhenBits(uint32_t nr, unsigned arg, uint32_t mask, bool wanted) {
        jumpUnless(nr, 4);
        load(argument(arg));
        jump(BPF_JSET, mask, wanted ? 0 : 1, wanted ? 1 : 0);
        give(SECCOMP_RET_ALLOW);
        refuse();
    }

    // Refuses the rest and installs the filter for this thread and those it starts.
    bool install() {
        refuse();
        const sock_fprog program{static_cast<unsigned short>(code_.size()), code_.data()};
        return syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
    }

private:
    static uint32_t argument(unsigned i) {
        return static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * i);
    }
    void load(uint32_t offset) {
        code_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
    }
    void give(uint32_t action) {
        code_.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }
    void refuse() {
        give(SECCOMP_RET_ERRNO | EPERM);
    }
    // Goes on with the next statement when the loaded word is k, else skips `skip` of them.
    void jumpUnless(uint32_t k, uint8_t skip) {
        jump(BPF_JEQ, k, 0, skip);
    }
    // Skips jt statements when the comparison with k holds, else jf.
    void jump(uint16_t comparison, uint32_t k, uint8_t jt, uint8_t jf) {
        code_.push_back(
            sock_filter{static_cast<uint16_t>(BPF_JMP | comparison | BPF_K), jt, jf, k});
    }

    std::vector<sock_filter> code_;
};

bool filterSystemCalls() {
    Filter filter;
    // Reading the image, writing, syncing and reading back the drive, the reports.
    for (uint32_t nr : {__NR_read, __NR_write, __NR_readv, __NR_writev, __NR_pread64, __NR_pwrite64,
                        __NR_fdatasync, __NR_fsync, __NR_close, __NR_ppoll})
        filter.allow(nr);
    // Threads, their locks and memory, the clock, exiting.
    for (uint32_t nr : {__NR_futex,
                        __NR_set_robust_list,
                        __NR_rseq,
                        __NR_rt_sigprocmask,
                        __NR_rt_sigaction,
                        __NR_rt_sigreturn,
                        __NR_sched_yield,
                        __NR_sched_getaffinity,
                        __NR_gettid,
                        __NR_getpid,
                        __NR_brk,
                        __NR_munmap,
                        __NR_mremap,
                        __NR_madvise,
                        __NR_clock_gettime,
                        __NR_clock_getres,
                        __NR_clock_nanosleep,
                        __NR_nanosleep,
                        __NR_getrandom,
                        __NR_restart_syscall,
                        __NR_exit,
                        __NR_exit_group})
        filter.allow(nr);
#ifdef __NR_poll
    filter.allow(__NR_poll);
#endif
    // The drive's size, the kernel's cached blocks of it dropped (before the capacity probe
    // reads back), and direct I/O switched off for the last partial block.
    filter.allowWhen(__NR_ioctl, 1, {BLKGETSIZE64, BLKFLSBUF});
    filter.allowWhen(__NR_fcntl, 1, {F_GETFL, F_SETFL});
    // Memory, but never executable; threads of this process, never a new process. clone3 keeps
    // its flags out of reach of the filter: refused as unknown, glibc falls back to clone.
    filter.allowWhenBits(__NR_mmap, 2, PROT_EXEC, false);
    filter.allowWhenBits(__NR_mprotect, 2, PROT_EXEC, false);
    filter.allowWhenBits(__NR_clone, 0, CLONE_THREAD, true);
    filter.answer(__NR_clone3, SECCOMP_RET_ERRNO | ENOSYS);
    return filter.install();
}

} // namespace

Confinement confine() {
    Confinement result;
    if (!confinedBuild) return result;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        result.problem = failure("no new privileges");
        return result;
    }
    const long abi =
        syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi > 0) {
        result.landlockAbi = static_cast<int>(abi);
        result.problem = restrictFileSystem(result.landlockAbi);
    }
    result.filtered = filterSystemCalls();
    if (!result.filtered && result.problem.empty()) result.problem = failure("system call filter");
    return result;
}
