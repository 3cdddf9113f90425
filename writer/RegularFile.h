// Opening the image and its size file: a path the writer is given may name a FIFO or a device,
// which would hold an open() up for as long as nobody writes to it.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The file at name inside the folder open as folderFd (or AT_FDCWD) for reading, without
// following a final link and without blocking, kept only when it is a regular file; it is then
// switched back to blocking reads. -1 with errno set (ELOOP for a link, ENXIO for anything but a
// regular file).
inline int openRegularFileAt(int folderFd, const std::string& name) {
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = ENXIO;
    else if (const int flags = fcntl(fd, F_GETFL);
             flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

inline int openRegularFile(const std::string& path) {
    return openRegularFileAt(AT_FDCWD, path);
}
