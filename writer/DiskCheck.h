// Which block devices the writer refuses to touch. It reads the kernel's view (sysfs, the mount
// table, the swap list) and refuses a partition, a disk that holds the running system, a disk
// with anything mounted, in use as swap or held by another device (LVM, RAID, encryption), the
// disk the image itself lives on, and any disk that is not external (on USB or a memory-card
// bus, or marked removable or hot-pluggable; loop devices pass, for another user only over a
// file of that user's), each with a message that says why. The application's elevation is
// remembered for a while and checks no arguments, so any program of the session may start the
// writer: these checks are the guard. Opening the disk exclusively afterwards catches anything
// that claims it in between.
#pragma once

#include <string>
#include <sys/types.h>

// The parts of the system the checks read; tests give them a made-up sysfs tree and tables.
struct SystemView {
    std::string sys = "/sys";
    std::string mountinfo; // the text of /proc/self/mountinfo
    std::string swaps;     // the text of /proc/swaps

    static SystemView live();
};

// Why the block device `disk` must not be written, or "" when it may be. `name` is how the
// messages call the device; imageDevice is st_dev of the image file.
std::string refusal(dev_t disk, const std::string& name, dev_t imageDevice, const SystemView& view);

// For a writer working for another user: why the disk open as fd must not be written for uid, or
// "" when it is no loop device, or one over a file that uid owns. The backing file's name comes
// from sysfs, and the file found there counts only when it is the inode the loop device reports.
std::string loopRefusal(int fd, dev_t disk, const std::string& name, uid_t uid,
                        const SystemView& view);
