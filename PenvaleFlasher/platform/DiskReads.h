// Many small files read from the disk at once: each read past the cache (the files are opened
// with O_DIRECT) and all of them handed to the kernel in one submission (io_uring), so that the
// disk has them in flight together and the kernel is entered once for the lot rather than once
// a file. Where the kernel has no io_uring, a read is given back unmade and the caller reads that
// file its own way.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace Platform {

class DiskReads {
public:
    static constexpr size_t capacity = 32;          // reads at once
    static constexpr size_t bufferSize = 64 * 1024; // the most read of each file

    DiskReads();
    ~DiskReads();
    DiskReads(const DiskReads&) = delete;
    DiskReads& operator=(const DiskReads&) = delete;

    // Reads the first bufferSize bytes of each of count (at most capacity) files open at fds;
    // results[i] is the number of bytes read into buffer(i), or -errno (-ENOSYS: not made).
    void read(const int* fds, size_t count, ssize_t* results);
    const char* buffer(size_t i) const { return buffers_ + i * bufferSize; }

private:
    bool reap(size_t& done, ssize_t* results);
    void release();

    int ring_ = -1;
    char* sq_ = nullptr;
    char* cq_ = nullptr;
    void* sqes_ = nullptr;
    size_t sqSize_ = 0, cqSize_ = 0, sqesSize_ = 0;
    unsigned sqTail_ = 0, sqMask_ = 0, sqArray_ = 0, cqHead_ = 0, cqTail_ = 0, cqMask_ = 0,
             cqes_ = 0;
    char* buffers_ = nullptr;
    bool broken_ = false; // reads may still be in flight into the buffers: they are never freed
};

} // namespace Platform
