// The single calls on an open folder that only this system has.
#include "platform/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>

namespace Platform {

int openUnnamedFile(int dirfd, const char* label) {
    const int fd = dirfd >= 0 ? ::openat(dirfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    return fd >= 0 ? fd : ::memfd_create(label, MFD_CLOEXEC);
}

bool renameWithoutReplacingIn(int dirfd, const char* from, const char* to) {
    return ::renameat2(dirfd, from, dirfd, to, RENAME_NOREPLACE) == 0;
}

} // namespace Platform
