// Result codes and their texts; the calendar, hex helpers, random source and file helpers that
// every family of the core shares.
#include "internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

int32_t pv_core_abi(void) {
    return PV_CORE_ABI;
}

const char* pv_strerror(int32_t code) {
    switch (code) {
    case PV_OK:
        return "OK";
    case PV_E_BAD_ARGUMENT:
        return "bad argument";
    case PV_E_IO:
        return "could not read or write the drive";
    case PV_E_NOT_DRIVE:
        return "not a Penvale drive";
    case PV_E_NO_STATS:
        return "no statistics have been written yet";
    case PV_E_UNREADABLE:
        return "the statistics database could not be read";
    case PV_E_ALREADY_PROVISIONED:
        return "this drive already has a key";
    case PV_E_RANDOM_FAILED:
        return "the system random number generator failed";
    case PV_E_BUFFER_TOO_SMALL:
        return "buffer too small";
    default:
        return "unknown error";
    }
}

// ---- Calendar ------------------------------------------------------------------------------

namespace {

bool is_leap(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr uint32_t DAYS_PER_400_YEARS = 146097; // any 400 consecutive Gregorian years

} // namespace

void pv_day_to_ymd(uint32_t day, int32_t* year, int32_t* month, int32_t* mday) {
    int32_t y = 0, m = 0, d = 0;
    if (day != 0) {
        // Whole 400-year cycles first, so a far-off day (the field is 32 bits) costs no more than
        // a few hundred steps of the year walk.
        uint32_t r = day - 1;
        y = 1980 + static_cast<int32_t>(r / DAYS_PER_400_YEARS) * 400;
        r %= DAYS_PER_400_YEARS;
        for (uint32_t len = is_leap(y) ? 366 : 365; r >= len; len = is_leap(y) ? 366 : 365) {
            r -= len;
            y++;
        }
        static const uint32_t month_len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        m = 0;
        for (;;) {
            uint32_t len = month_len[m] + (m == 1 && is_leap(y) ? 1 : 0);
            if (r < len) break;
            r -= len;
            m++;
        }
        m += 1;
        d = static_cast<int32_t>(r) + 1;
    }
    if (year) *year = y;
    if (month) *month = m;
    if (mday) *mday = d;
}

uint32_t statsdb_fatdate_to_day(uint16_t fat_date) {
    static const uint32_t days_before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    uint32_t d = fat_date & 0x1f;
    uint32_t m = (fat_date >> 5) & 0x0f;
    uint32_t k = fat_date >> 9;
    if (d == 0 || m < 1 || m > 12) return 0;
    uint32_t day = d + 365 * k + (k + 3) / 4 - (k >= 121 ? 1 : 0) + days_before[m - 1];
    // k = 120 is 2100, a century that is not a leap year.
    if (k % 4 == 0 && k != 120 && m >= 3) day += 1;
    return day;
}

// ---- Hex -----------------------------------------------------------------------------------

namespace {

const char HEX_DIGITS[] = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

void u64_to_hex16(uint64_t v, char out[17]) {
    for (int i = 15; i >= 0; i--) {
        out[i] = HEX_DIGITS[v & 0xf];
        v >>= 4;
    }
    out[16] = '\0';
}

int hex16_to_u64(const char* text, uint64_t* out) {
    uint64_t v = 0;
    // A NUL is not a hex digit, so a shorter text stops here before reading past its end.
    for (int i = 0; i < 16; i++) {
        int digit = hex_value(text[i]);
        if (digit < 0) return -1;
        v = v << 4 | static_cast<uint64_t>(digit);
    }
    *out = v;
    return 0;
}

void bytes_to_hex(const uint8_t* bytes, size_t len, char* out) {
    for (size_t i = 0; i < len; i++) {
        out[2 * i] = HEX_DIGITS[bytes[i] >> 4];
        out[2 * i + 1] = HEX_DIGITS[bytes[i] & 0xf];
    }
    out[2 * len] = '\0';
}

// ---- Random source -------------------------------------------------------------------------

int random_fill(void* buf, size_t count, random_source_fn source) {
    uint8_t* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < count) {
        long got = source(p + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Never leave a partly random buffer behind: a caller might use it anyway.
            wipe(buf, count);
            return -1;
        }
        done += static_cast<size_t>(got);
    }
    return 0;
}

namespace {

long system_random(void* buf, size_t count) {
    return getrandom(buf, count, 0);
}

} // namespace

int32_t pv_random_bytes(void* buf, size_t count) {
    if (!buf) return PV_E_BAD_ARGUMENT;
    return random_fill(buf, count, system_random);
}

// ---- Paths and files -----------------------------------------------------------------------

void join(char out[1024], const char* base, const char* name) {
    size_t n = std::strlen(base);
    while (n > 0 && (base[n - 1] == '/' || base[n - 1] == '\\')) n--;
    std::snprintf(out, 1024, "%.*s/%s", static_cast<int>(n), base, name);
}

// ---- Files beneath a drive root ------------------------------------------------------------

namespace {

// Closes fd without letting close() change the errno that explains the failure.
int fail_closing(int fd, int error) {
    ::close(fd);
    errno = error;
    return -1;
}

bool is_dot_or_dot_dot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Every byte asked for, through short reads and EINTR; the count read, or -1.
long read_fd(int fd, uint8_t* buf, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t got = ::read(fd, buf + done, len - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
}

long read_whole(int fd, uint8_t* buf, size_t expected) {
    if (fd < 0) return -1;
    long got = read_fd(fd, buf, expected);
    // One more byte after a full buffer means the file is longer than a valid one can be.
    uint8_t extra;
    bool longer = got == static_cast<long>(expected) && read_fd(fd, &extra, 1) == 1;
    ::close(fd);
    return longer ? -1 : got;
}

} // namespace

int open_root(const char* root) {
    size_t n = std::strlen(root);
    while (n > 0 && (root[n - 1] == '/' || root[n - 1] == '\\')) n--;
    char path[1024];
    if (n >= sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(path, root, n);
    path[n] = '\0';
    return ::open(n > 0 ? path : "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int open_folder_beneath(int dirfd, const char* rel) {
    int dir = ::openat(dirfd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const char* part = rel; dir >= 0 && *part != '\0';) {
        size_t len = std::strcspn(part, "/");
        char name[256];
        if (len >= sizeof name) return fail_closing(dir, ENAMETOOLONG);
        std::memcpy(name, part, len);
        name[len] = '\0';
        part += len + (part[len] == '/' ? 1 : 0);
        if (len == 0) continue; // "a//b"
        if (is_dot_or_dot_dot(name)) return fail_closing(dir, EINVAL);
        // O_DIRECTORY makes a link (not followed) or a special file fail at once.
        int next = ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        ::close(dir);
        errno = error;
        dir = next;
    }
    return dir;
}

int open_regular_at(int dirfd, const char* name, int flags, mode_t mode) {
    // Opening a FIFO would wait for its other end, and opening some devices waits too.
    int fd = ::openat(dirfd, name, (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail_closing(fd, errno);
    if (!S_ISREG(st.st_mode)) return fail_closing(fd, ENXIO);
    int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        return fail_closing(fd, errno);
    if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) return fail_closing(fd, errno);
    return fd;
}

int open_beneath(const char* root, const char* rel, int flags, mode_t mode) {
    const char* slash = std::strrchr(rel, '/');
    const char* name = slash != nullptr ? slash + 1 : rel;
    char folder[1024];
    size_t folder_len = slash != nullptr ? static_cast<size_t>(slash - rel) : 0;
    if (folder_len >= sizeof folder) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (name[0] == '\0' || is_dot_or_dot_dot(name)) {
        errno = EINVAL;
        return -1;
    }
    std::memcpy(folder, rel, folder_len);
    folder[folder_len] = '\0';
    int top = open_root(root);
    if (top < 0) return -1;
    int dir = open_folder_beneath(top, folder);
    int error = errno;
    ::close(top);
    if (dir < 0) {
        errno = error;
        return -1;
    }
    int fd = open_regular_at(dir, name, flags, mode);
    error = errno;
    ::close(dir);
    errno = error;
    return fd;
}

int write_fd(int fd, const void* data, size_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < len;) {
        ssize_t put = ::write(fd, p + done, len - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return -1;
        done += static_cast<size_t>(put);
    }
    return 0;
}

long read_file(const char* path, uint8_t* buf, size_t expected) {
    return read_whole(open_regular_at(AT_FDCWD, path, O_RDONLY, 0), buf, expected);
}

long read_beneath(const char* root, const char* rel, uint8_t* buf, size_t expected) {
    return read_whole(open_beneath(root, rel, O_RDONLY, 0), buf, expected);
}

int write_file(const char* path, const uint8_t* data, size_t len) {
    // It writes key files: a new one is readable by its owner alone.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return -1;
    }
    bool ok = std::fwrite(data, 1, len, f) == len;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}
