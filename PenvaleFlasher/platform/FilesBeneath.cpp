// Opening below a folder without leaving it: one openat2 call where the kernel has it, else a
// walk that opens every folder on the way with O_NOFOLLOW | O_DIRECTORY.
#include "platform/Files.h"

#include <QFile>
#include <QList>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

namespace {

// The components of rel, or none when one of them could step out of the folder.
std::optional<QList<QByteArray>> components(const QString& rel) {
    const QByteArray bytes = QFile::encodeName(rel);
    if (bytes.isEmpty() || bytes.startsWith('/')) return std::nullopt;
    QList<QByteArray> parts = bytes.split('/');
    for (const QByteArray& part : parts)
        if (part.isEmpty() || part == "." || part == "..") return std::nullopt;
    return parts;
}

int refused() {
    errno = EXDEV;
    return -1;
}

} // namespace

bool Fd::reset() {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
}

int openBeneathByWalk(int dirfd, const QString& rel, int flags, unsigned mode) {
    const auto parts = components(rel);
    if (!parts) return refused();
    Fd folder;
    int at = dirfd;
    for (qsizetype i = 0; i + 1 < parts->size(); i++) {
        folder = Fd(openFolderIn(at, (*parts)[i].constData()));
        if (!folder.valid()) return -1;
        at = folder.get();
    }
    return ::openat(at, parts->last().constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int openBeneath(int dirfd, const QString& rel, int flags, unsigned mode) {
    static std::atomic<bool> missing{false};
    if (!components(rel)) return refused();
#ifdef SYS_openat2
    if (!missing.load(std::memory_order_relaxed)) {
        const QByteArray path = QFile::encodeName(rel);
        open_how how{};
        how.flags = uint64_t(flags | O_NOFOLLOW | O_CLOEXEC);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        long fd;
        do fd = ::syscall(SYS_openat2, dirfd, path.constData(), &how, sizeof how);
        while (fd < 0 && errno == EAGAIN);
        // ENOSYS on an older kernel; EPERM where a sandbox refuses the call itself;
        // ENAMETOOLONG for a path the kernel does not take whole, which the walk reaches.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != ENAMETOOLONG)) return int(fd);
        if (errno == ENOSYS) missing.store(true, std::memory_order_relaxed);
    }
#endif
    return openBeneathByWalk(dirfd, rel, flags, mode);
}

namespace {

// O_NONBLOCK keeps a FIFO or a device from holding the open; once the file is known to be a
// regular one, reads block as usual again.
int regularOrNothing(int fd, struct stat* out = nullptr) {
    if (fd < 0) return -1;
    struct stat own;
    struct stat& info = out ? *out : own;
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        const int error = !known ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

} // namespace

int openRegularBeneath(int dirfd, const QString& rel, int flags, unsigned mode) {
    return regularOrNothing(openBeneath(dirfd, rel, flags | O_NONBLOCK, mode));
}

int openRegularBeneath(int dirfd, const QString& rel, struct ::stat& info, int flags) {
    return regularOrNothing(openBeneath(dirfd, rel, flags | O_NONBLOCK), &info);
}

int openRegular(const QString& path) {
    return regularOrNothing(::open(QFile::encodeName(path).constData(),
                                   O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
}

int makeFoldersBeneath(int dirfd, const QString& rel) {
    if (rel.isEmpty()) return ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto parts = components(rel);
    if (!parts) return refused();
    Fd folder;
    int at = dirfd;
    for (const QByteArray& part : *parts) {
        // An existing name is opened as it is: a link or a file there fails the open.
        if (!makeFolderIn(at, part.constData()) && errno != EEXIST) return -1;
        folder = Fd(openFolderIn(at, part.constData()));
        if (!folder.valid()) return -1;
        at = folder.get();
    }
    return folder.release();
}

bool statBeneath(int dirfd, const QString& rel, struct ::stat& info) {
    const Fd fd(openBeneath(dirfd, rel, O_PATH));
    return fd.valid() && ::fstat(fd.get(), &info) == 0;
}

} // namespace Platform
