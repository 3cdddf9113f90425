/*
 * Builds a loop device by running system tools through shell(), and takes it down again. The
 * constructor makes the folder, the backing file, the partition table if wanted and then the
 * device, and stops at the first failure with the device path empty. The destructor looks at which
 * paths are set to decide what to unmount, detach and delete.
 */
#include "LoopDevice.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

int shell(const std::string& command, std::string* out) {
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    // Reads to the end even when the caller wants no output: closing the pipe early could kill the
    // command with SIGPIPE and change its status.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    const int status = pclose(p);
    if (out) *out = text;
    // A command ended by a signal has no exit status and gives -1, as does a failed popen().
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string gunzip(const std::string& path) {
    gzFile in = gzopen(path.c_str(), "rb");
    std::string data;
    if (!in) return data;
    char buf[1 << 16];
    // gzread() gives 0 at the end and -1 on an error, and both end the loop.
    for (int n; (n = gzread(in, buf, sizeof buf)) > 0;) data.append(buf, static_cast<size_t>(n));
    gzclose(in);
    return data;
}

std::string LoopDevice::unavailable() {
    if (geteuid() != 0) return "needs root for loop devices";
    if (shell("command -v losetup") != 0) return "losetup is not available";
    // Attaches a real 1 MiB device once per process and keeps the answer for later calls.
    static const std::string probe = [] {
        LoopDevice loop(Options{1 << 20, false, false});
        return loop.ok() ? std::string() : std::string("no loop device can be attached here");
    }();
    return probe;
}

LoopDevice::LoopDevice(Options options) {
    char folder[] = "/tmp/pv-loop-XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    backing_ = folder_ + "/disk";
    if (shell("truncate -s " + std::to_string(options.size) + " " + backing_) != 0) return;
    if (options.partitioned &&
        shell("printf 'start=2048, type=83\\n' | sfdisk --quiet " + backing_) != 0)
        return;
    std::string device;
    const std::string flags = options.readOnly ? " -r" : "";
    if (shell("losetup --find --show" + flags + " " + backing_, &device) != 0) return;
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    path_ = device;
    if (!options.partitioned) return;
    // partx adds the partition where the kernel did not scan the table itself (losetup -P is
    // not allowed everywhere), and there may be no udev to make the node.
    shell("partx -a " + path_);
    // Allows about 2 s (100 times 20 ms) for the partition's node to appear. Without it the device
    // is detached and its path cleared, so ok() is false and the destructor does not detach it
    // again.
    for (int i = 0; i < 100 && access(partition().c_str(), F_OK) != 0; i++) usleep(20000);
    if (access(partition().c_str(), F_OK) != 0) {
        shell("losetup -d " + path_);
        path_.clear();
    }
}

LoopDevice::~LoopDevice() {
    if (!mountPoint_.empty()) shell("umount " + mountPoint_);
    if (!path_.empty()) {
        // Anything still mounted from the device (a test may have mounted it) goes first.
        shell("for m in $(lsblk -nro MOUNTPOINTS " + path_ + "); do umount \"$m\"; done");
        shell("losetup -d " + path_);
    }
    if (!folder_.empty()) shell("rm -rf " + folder_);
}

bool LoopDevice::mountPartition() {
    mountPoint_ = folder_ + "/mnt";
    if (shell("mkdir -p " + mountPoint_) != 0 || shell("mkfs.ext4 -q " + partition()) != 0 ||
        shell("mount " + partition() + " " + mountPoint_) != 0) {
        // An empty mount point tells the destructor that there is nothing of ours to unmount.
        mountPoint_.clear();
        return false;
    }
    return true;
}

std::string LoopDevice::read(size_t n) const {
    std::ifstream in(path_, std::ios::binary);
    std::string data(n, '\0');
    in.read(data.data(), static_cast<std::streamsize>(n));
    // Fewer than n bytes may have arrived, so the string is cut to what was read.
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}
