#include "Target.h"

#include "DiskCheck.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every byte, across short transfers; a transfer of nothing at all means the end of the device.
template <typename Io>
int transferAll(Io io, uint8_t* data, size_t len, uint64_t offset) {
    while (len > 0) {
        const ssize_t n = io(data, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        data += n;
        len -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return 0;
}

std::string openFailure(int err, const std::string& name) {
    switch (err) {
    case EBUSY:
        return name + " is busy: one of its volumes is still mounted or in use.";
    case EACCES:
    case EPERM:
        return "Permission denied: " + name +
               " cannot be opened for writing (administrator rights are needed).";
    case EROFS:
        return "Permission denied: " + name + " is write-protected.";
    case ENOMEDIUM:
        return name + " has no medium in it.";
    default:
        return name + " cannot be opened: " + std::strerror(err) + ".";
    }
}

} // namespace

Target::~Target() {
    if (fd_ >= 0) ::close(fd_);
}

bool Target::open(const std::string& path, dev_t imageDevice, std::optional<uid_t> asker,
                  std::string& why) {
    // Looked up once: what is checked and then opened is what this descriptor found.
    const int found = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    struct stat st {};
    if (found < 0 || fstat(found, &st) != 0) {
        why = path + " cannot be found: " + std::strerror(errno) + ".";
        if (found >= 0) ::close(found);
        return false;
    }
    if (!S_ISBLK(st.st_mode))
        why = path + " is not a disk (not a block device).";
    else
        why = refusal(st.st_rdev, path, imageDevice, SystemView::live());
    if (why.empty()) openExclusively("/proc/self/fd/" + std::to_string(found));
    const int err = errno;
    ::close(found);
    if (!why.empty()) return false;
    if (fd_ < 0) {
        why = openFailure(err, path);
        return false;
    }
    struct stat opened {};
    if (fstat(fd_, &opened) != 0 || !S_ISBLK(opened.st_mode) || opened.st_rdev != st.st_rdev) {
        why = path + " changed while it was being checked; try again.";
        return false;
    }
    if (asker) why = loopRefusal(fd_, st.st_rdev, path, *asker, SystemView::live());
    if (!why.empty()) return false;
    int readOnly = 0;
    if (ioctl(fd_, BLKROGET, &readOnly) == 0 && readOnly) {
        why = "Permission denied: " + path + " is write-protected.";
        return false;
    }
    if (ioctl(fd_, BLKGETSIZE64, &size_) != 0 || size_ == 0) {
        why = path + " has no medium in it (its size is 0).";
        return false;
    }
    int block = 0;
    if (ioctl(fd_, BLKSSZGET, &block) == 0 && block >= 512 && block <= 65536 &&
        (block & (block - 1)) == 0)
        blockSize_ = static_cast<unsigned>(block);
    return true;
}

void Target::openExclusively(const std::string& node) {
    // Exclusive: the kernel refuses while anything has the disk mounted or claimed.
    direct_ = true;
    fd_ = ::open(node.c_str(), O_RDWR | O_EXCL | O_DIRECT | O_CLOEXEC);
    if (fd_ < 0 && errno == EINVAL) {
        direct_ = false;
        fd_ = ::open(node.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    }
}

int Target::write(const uint8_t* data, size_t len, uint64_t offset) {
    auto put = [this](uint8_t* d, size_t n, off_t at) { return pwrite(fd_, d, n, at); };
    uint8_t* bytes = const_cast<uint8_t*>(data);
    const size_t whole = len / blockSize_ * blockSize_;
    if (int err = transferAll(put, bytes, whole, offset)) return err;
    if (whole == len) return 0;
    // Direct I/O moves whole blocks only; the last partial block goes through the page cache
    // and reaches the drive with flush().
    const int flags = fcntl(fd_, F_GETFL);
    if (direct_) fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
    const int err = transferAll(put, bytes + whole, len - whole, offset + whole);
    if (direct_) fcntl(fd_, F_SETFL, flags);
    return err;
}

int Target::read(uint8_t* data, size_t len, uint64_t offset) {
    auto get = [this](uint8_t* d, size_t n, off_t at) { return pread(fd_, d, n, at); };
    uint64_t blocks = (len + blockSize_ - 1) / blockSize_ * uint64_t(blockSize_);
    if (offset + blocks > size_) blocks = size_ - offset; // size is whole blocks
    return transferAll(get, data, static_cast<size_t>(blocks), offset);
}

int Target::flush() {
    return fdatasync(fd_) == 0 ? 0 : errno;
}

int Target::settle() {
    if (int err = flush()) return err;
    return ioctl(fd_, BLKFLSBUF, 0) == 0 ? 0 : errno;
}

std::string Target::change(Phase phase) const {
    const char* during =
        phase == Phase::writing ? " during the write" : " while what was written was being checked";
    uint64_t now = 0;
    if (ioctl(fd_, BLKGETSIZE64, &now) != 0 || now == 0)
        return std::string("The drive went away") + during + " (was it unplugged?).";
    if (now == size_) return {};
    const auto [was, is] = twoSizes(size_, now);
    return std::string("The drive changed size") + during + ", from " + was + " to " + is +
           " (did it reset, or lose its card?).";
}

std::string megabytes(uint64_t bytes) {
    return std::to_string(bytes / 1048576) + " MB";
}

std::pair<std::string, std::string> twoSizes(uint64_t first, uint64_t second) {
    if (first / 1048576 != second / 1048576) return {megabytes(first), megabytes(second)};
    return {std::to_string(first) + " bytes", std::to_string(second) + " bytes"};
}

std::string writeFailure(int err, uint64_t offset) {
    const std::string at = " at " + megabytes(offset);
    switch (err) {
    case EPERM:
    case EACCES:
    case EROFS:
        return "Permission denied: the drive refused writing" + at + " (is it write-protected?).";
    case ENOSPC:
        // The image is measured against the drive before each write, so the drive itself
        // ended early.
        return "The drive stopped taking data" + at +
               ", before its end: it changed size or went away (was it unplugged?).";
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return "The drive went away" + at + " (was it unplugged?).";
    case EIO:
        return "The drive reported an input/output error" + at + "; it may be failing.";
    default:
        return "Writing failed" + at + ": " + std::strerror(err) + ".";
    }
}

std::string readFailure(int err, uint64_t offset) {
    const std::string at = " at " + megabytes(offset);
    switch (err) {
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return "The drive went away" + at +
               " while what was written was being checked (was it "
               "unplugged?).";
    case ENOSPC:
        return "The drive stopped giving data" + at +
               ", before the end of what was written: it "
               "changed size or went away (was it unplugged?).";
    default:
        return "Reading the drive back failed" + at + ": " + std::strerror(err) + ".";
    }
}
