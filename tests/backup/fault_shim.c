/* Loaded into the real executable with LD_PRELOAD: counts the I/O calls a run makes on files
 * below the folders named in PV_FAULT_UNDER (colon-separated, as the kernel spells them), and
 * makes the one numbered PV_FAULT_AT fail with EIO, as a failing disk does. The calls: open,
 * openat, openat2, read, write, fsync, fdatasync, rename, mkdir and unlink in all their forms.
 * At exit the count goes to the file PV_FAULT_COUNT, and with PV_FAULT_TRACE set each counted
 * call is written there as a line "CALL PATH". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static atomic_long calls;
static long failAt = -1;
static const char* under;
static int trace = -1;

__attribute__((constructor)) static void setUp(void) {
    under = getenv("PV_FAULT_UNDER");
    const char* at = getenv("PV_FAULT_AT");
    if (at) failAt = atol(at);
    const char* path = getenv("PV_FAULT_TRACE");
    if (path)
        trace = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                             0644);
}

__attribute__((destructor)) static void tearDown(void) {
    const char* path = getenv("PV_FAULT_COUNT");
    if (!path) return;
    char text[32];
    const int n = snprintf(text, sizeof text, "%ld\n", atomic_load(&calls));
    const int fd =
        (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (syscall(SYS_write, fd, text, (size_t)n) < 0) { /* the test sees no count */
        }
        syscall(SYS_close, fd);
    }
}

static int inside(const char* path) {
    if (!under || !path) return 0;
    for (const char* p = under; *p;) {
        const char* end = strchr(p, ':');
        const size_t length = end ? (size_t)(end - p) : strlen(p);
        if (length > 0 && strncmp(path, p, length) == 0 &&
            (path[length] == '/' || path[length] == '\0'))
            return 1;
        if (!end) break;
        p = end + 1;
    }
    return 0;
}

/* The path of an open descriptor, or of name below it; empty when it cannot be told. */
static void pathOf(int fd, const char* name, char* out, size_t size) {
    out[0] = '\0';
    if (name && name[0] == '/') {
        snprintf(out, size, "%s", name);
        return;
    }
    char link[64];
    if (fd == AT_FDCWD) {
        if (!getcwd(out, size)) out[0] = '\0';
    } else {
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = syscall(SYS_readlinkat, AT_FDCWD, link, out, size - 1);
        out[n < 0 ? 0 : n] = '\0';
    }
    if (name && out[0]) {
        const size_t used = strlen(out);
        snprintf(out + used, size - used, "/%s", name);
    }
}

/* Counts a call; whether it is the one to fail. */
static int counted(const char* call, const char* path) {
    const long n = atomic_fetch_add(&calls, 1) + 1;
    if (trace >= 0) {
        char line[PATH_MAX + 288];
        const int length = snprintf(line, sizeof line, "%s %s\n", call, path);
        if (syscall(SYS_write, trace, line, (size_t)length) < 0) { /* a lost trace line */
        }
    }
    if (n != failAt) return 0;
    errno = EIO;
    return 1;
}

/* Whether this call is counted (it reaches the folders) and the one to fail. */
static int fails(const char* call, int fd, const char* name) {
    char path[PATH_MAX + 256];
    pathOf(fd, name, path, sizeof path);
    return inside(path) && counted(call, path);
}

#define REAL(name)                                                                                 \
    static __typeof__(&name) real_##name;                                                          \
    if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static unsigned modeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, unsigned) : 0;
}

/* open and openat, and their 64-bit names, with the mode taken only when the flags carry one. */
#define OPEN(name, ...)                                                                            \
    va_list args;                                                                                  \
    va_start(args, flags);                                                                         \
    const unsigned mode = modeOf(flags, args);                                                     \
    va_end(args);                                                                                  \
    REAL(name);                                                                                    \
    if (fails("open", __VA_ARGS__)) return -1

int open(const char* path, int flags, ...) {
    OPEN(open, AT_FDCWD, path);
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    OPEN(open64, AT_FDCWD, path);
    return real_open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    OPEN(openat, dirfd, path);
    return real_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    OPEN(openat64, dirfd, path);
    return real_openat64(dirfd, path, flags, mode);
}

long syscall(long number, ...) {
    va_list args;
    va_start(args, number);
    long a[6];
    for (int i = 0; i < 6; i++) a[i] = va_arg(args, long);
    va_end(args);
    REAL(syscall);
    if (number == SYS_openat2 && fails("open", (int)a[0], (const char*)a[1])) return -1;
    /* Reads handed to the kernel together: the ring is no file of the folders, so each
       submission counts as a read of theirs. */
    if (number == SYS_io_uring_enter && counted("read", "(io_uring)")) return -1;
    return real_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

ssize_t read(int fd, void* buffer, size_t size) {
    REAL(read);
    if (fails("read", fd, NULL)) return -1;
    return real_read(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    REAL(pread);
    if (fails("read", fd, NULL)) return -1;
    return real_pread(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) {
    REAL(pread64);
    if (fails("read", fd, NULL)) return -1;
    return real_pread64(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, size_t size) {
    REAL(write);
    if (fails("write", fd, NULL)) return -1;
    return real_write(fd, buffer, size);
}

int fsync(int fd) {
    REAL(fsync);
    if (fails("fsync", fd, NULL)) return -1;
    return real_fsync(fd);
}

int fdatasync(int fd) {
    REAL(fdatasync);
    if (fails("fdatasync", fd, NULL)) return -1;
    return real_fdatasync(fd);
}

int rename(const char* from, const char* to) {
    REAL(rename);
    if (fails("rename", AT_FDCWD, from)) return -1;
    return real_rename(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
    REAL(renameat);
    if (fails("rename", fromdir, from)) return -1;
    return real_renameat(fromdir, from, todir, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
    REAL(renameat2);
    if (fails("rename", fromdir, from)) return -1;
    return real_renameat2(fromdir, from, todir, to, flags);
}

int mkdir(const char* path, mode_t mode) {
    REAL(mkdir);
    if (fails("mkdir", AT_FDCWD, path)) return -1;
    return real_mkdir(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    REAL(mkdirat);
    if (fails("mkdir", dirfd, path)) return -1;
    return real_mkdirat(dirfd, path, mode);
}

int unlink(const char* path) {
    REAL(unlink);
    if (fails("unlink", AT_FDCWD, path)) return -1;
    return real_unlink(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    REAL(unlinkat);
    if (fails("unlink", dirfd, path)) return -1;
    return real_unlinkat(dirfd, path, flags);
}
