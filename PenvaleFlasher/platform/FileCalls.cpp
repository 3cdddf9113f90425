// Single calls on names in an open folder and on open files: each the libc call it names, so
// errno is that call's and a shim placed before libc sees the call itself.
#include "platform/Files.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

int openFolder(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// O_NOFOLLOW refuses a symbolic link at name, so a walk stays in its tree; FileWalk also passes
// ".." to climb back up.
int openFolderIn(int dirfd, const char* name) {
    return ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool makeFolderIn(int dirfd, const char* name) {
    return ::mkdirat(dirfd, name, 0755) == 0;
}

// The copy shares the original's offset and status flags but is closed separately, so walkFiles()
// can give it to a walker that closes it.
int duplicate(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// flags brings the access mode; O_EXCL fails with EEXIST when the name is taken, even by a
// dangling link.
int createFileIn(int dirfd, const char* name, int flags, unsigned mode) {
    return ::openat(dirfd, name, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool removeFileIn(int dirfd, const char* name) {
    return ::unlinkat(dirfd, name, 0) == 0;
}

// A file already at to is replaced in one step, so the name is never missing in between.
bool renameIn(int dirfd, const char* from, const char* to) {
    return ::renameat(dirfd, from, dirfd, to) == 0;
}

bool statIn(int dirfd, const char* path, struct ::stat& info) {
    return ::fstatat(dirfd, path, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool statPath(const QString& path, struct ::stat& info) {
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool statOf(int fd, struct ::stat& info) {
    return ::fstat(fd, &info) == 0;
}

bool readsPastCache(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_DIRECT);
}

// Only an interrupted call is repeated: the count may be short of size, 0 means the end, and the
// descriptor's own offset stays put.
ssize_t readSomeAt(int fd, char* buffer, size_t size, off_t offset) {
    ssize_t n;
    do n = ::pread(fd, buffer, size, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

bool seekToStart(int fd) {
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

bool flushData(int fd) {
    return ::fdatasync(fd) == 0;
}

// A file's name is an entry in its folder, so a creation or rename lasts only once the folder is
// flushed too.
bool flushFolder(int dirfd) {
    return ::fsync(dirfd) == 0;
}

bool setPermissions(int fd, unsigned mode) {
    return ::fchmod(fd, mode) == 0;
}

bool setTimes(int fd, const timespec& accessed, const timespec& modified) {
    const timespec times[2] = {accessed, modified};
    return ::futimens(fd, times) == 0;
}

void adviseSequential(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void dropCache(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

// The lock holds while the returned descriptor is open; with LockWait::no, one held elsewhere
// gives -1 and EWOULDBLOCK at once.
int lockFile(const QString& path, LockWait wait) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    const int operation = LOCK_EX | (wait == LockWait::no ? LOCK_NB : 0);
    int rc;
    do rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // close() may overwrite errno, and callers are to see flock()'s.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace Platform
