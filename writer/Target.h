// The drive being written: checked, opened exclusively for direct I/O, with its size and
// logical block size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

class Target {
public:
    Target() = default;
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Checks the device at path (see DiskCheck.h) and opens it, for `asker` (none: root itself).
    // False with the message for the user in `why` when it is refused or cannot be opened.
    bool open(const std::string& path, dev_t imageDevice, std::optional<uid_t> asker,
              std::string& why);

    uint64_t size() const { return size_; }
    unsigned blockSize() const { return blockSize_; }

    // Writes len bytes from a block-aligned buffer at offset, a multiple of the block size. Whole
    // blocks bypass the page cache; a tail shorter than a block goes through it. 0 or errno.
    int write(const uint8_t* data, size_t len, uint64_t offset);
    // Reads len bytes, rounded up to whole blocks, into a block-aligned buffer large enough for
    // that, bypassing the page cache. 0 or errno.
    int read(uint8_t* data, size_t len, uint64_t offset);
    // Makes what was written durable, the drive's own cache included. 0 or errno.
    int flush();
    // flush(), then drops the kernel's cached blocks of the drive, so that the next read comes
    // from the drive itself. 0 or errno.
    int settle();

    enum class Phase { writing, checking };

    // Why the drive is no longer the one that was opened, in words for the user: it went away,
    // or its size is not what it was (a card reader that lost its card, a drive that reset),
    // during the write or while what was written was being checked. Empty while it is unchanged.
    std::string change(Phase phase) const;

private:
    // Opens the disk at node for direct I/O where it allows it: fd_, or -1 with errno.
    void openExclusively(const std::string& node);

    int fd_ = -1;
    uint64_t size_ = 0;
    unsigned blockSize_ = 512;
    bool direct_ = false;
};

// "N MB" (MiB, as the application counts them) for a place or a size on the drive.
std::string megabytes(uint64_t bytes);
// Two sizes side by side: in megabytes, or in bytes where the megabytes would read the same.
std::pair<std::string, std::string> twoSizes(uint64_t first, uint64_t second);

// What a failed write or read-back at `offset` means to the user.
std::string writeFailure(int err, uint64_t offset);
std::string readFailure(int err, uint64_t offset);
