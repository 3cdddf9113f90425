/*
 * Starts the pv-fake-stick process, waits for the file it serves to show up in the mount, and
 * attaches that file to a loop device. The folder, the process id and the device name are each
 * recorded only once their step has worked, and the destructor undoes what was recorded in
 * reverse. A constructor that gives up early leaves the device name empty.
 */
#include "FakeStick.h"

#include "LoopDevice.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string FakeStick::unavailable() {
    if (const std::string why = LoopDevice::unavailable(); !why.empty()) return why;
    if (std::string(PV_FAKE_STICK).empty()) return "pv-fake-stick was not built (no libfuse3)";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
    if (shell("command -v fusermount3") != 0) return "fusermount3 is not available";
    return {};
}

FakeStick::FakeStick(uint64_t claimed, uint64_t real, Fault fault) {
    char folder[] = "/tmp/pv-stick-XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    const std::string mount = folder_ + "/mnt", backing = folder_ + "/kept";
    if (shell("mkdir " + mount) != 0) return;
    const std::string sizes[] = {std::to_string(claimed), std::to_string(real)};
    const char* kind = fault == Fault::drop ? "drop" : fault == Fault::wrap ? "wrap" : "sound";
    const char* argv[] = {PV_FAKE_STICK, backing.c_str(), sizes[0].c_str(), sizes[1].c_str(),
                          kind,          mount.c_str(),   nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, PV_FAKE_STICK, nullptr, nullptr, const_cast<char**>(argv), environ))
        return;
    pid_ = pid;
    const std::string disk = mount + "/disk";
    // The spawn returns before the child has mounted anything, so this waits up to about 2 s (200
    // times 10 ms). If the file never appears, losetup fails next.
    for (int i = 0; i < 200 && access(disk.c_str(), F_OK) != 0; i++) usleep(10000);
    std::string device;
    if (shell("losetup --find --show " + disk, &device) != 0) return;
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    device_ = device;
}

FakeStick::~FakeStick() {
    // The loop device holds the mounted file open, so it goes before the unmount.
    if (!device_.empty()) shell("losetup -d " + device_);
    if (pid_ > 0) {
        shell("fusermount3 -u " + folder_ + "/mnt");
        int status = 0;
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; i++) usleep(10000);
        // If the loop above has reaped the child, this gives -1, not 0, and no stale pid is
        // killed.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (!folder_.empty()) shell("rm -rf " + folder_);
}
