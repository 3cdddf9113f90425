// Loop block devices for the tests that write real disks: a sparse file in a temporary folder
// attached with losetup, optionally read-only or with a partition table, and detached (after
// unmounting whatever a test mounted) when the object goes, even when the test failed.
// Needs root; available() says whether this machine can make them.
#pragma once

#include <string>
#include <vector>

class LoopDevice {
public:
    struct Options {
        unsigned long long size = 64ull << 20;
        bool readOnly = false;
        // An MBR with one Linux partition from 1 MiB to the end, scanned by the kernel (-P).
        bool partitioned = false;
    };

    explicit LoopDevice(Options options);
    LoopDevice()
        : LoopDevice(Options{}) {}
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    // Root, losetup, and a loop device that attaches; the reason to skip otherwise ("" if fine).
    static std::string unavailable();

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }      // "/dev/loop3"
    std::string name() const { return path_.substr(5); }   // "loop3"
    std::string partition() const { return path_ + "p1"; } // with partitioned
    const std::string& backingFile() const { return backing_; }

    // Makes an ext4 file system on the partition and mounts it; false when the kernel cannot.
    bool mountPartition();
    const std::string& mountPoint() const { return mountPoint_; }

    // The first n bytes of the device.
    std::string read(size_t n) const;

private:
    std::string folder_;
    std::string backing_;
    std::string path_;
    std::string mountPoint_;
};

// Runs a shell command; its exit status, with its standard output in *out when given.
int shell(const std::string& command, std::string* out = nullptr);

// The decompressed bytes of a gzip file.
std::string gunzip(const std::string& path);

// Skips the test case where loop devices cannot be had here, saying why.
#define SKIP_WITHOUT_LOOP_DEVICES()                                                                \
    if (const std::string why = LoopDevice::unavailable(); !why.empty()) GTEST_SKIP() << why
