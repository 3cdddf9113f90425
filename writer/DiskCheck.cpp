/*
 * Decides from sysfs, the mount table and the swap list whether a block device may be overwritten,
 * and answers with a sentence for the user or an empty string. Mounts, swap areas and the image
 * are each reduced to device numbers, and one walk down through sysfs tells whether such a device
 * rests on the disk in question. The checks run in a fixed order and the first that applies gives
 * the message. Loop devices have a second check of their own, which needs the disk already open.
 * The tables arrive as text, but device nodes, swap files and backing files are looked up on the
 * running system.
 */
#include "DiskCheck.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/loop.h>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Mount {
    std::vector<dev_t> devices; // from the device number and from the source's device node
    std::string point;
};

// A file that cannot be opened gives an empty text, so the callers see a missing sysfs attribute
// as one that is not set.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "8:17" gives major 8, minor 17; what follows, such as the newline sysfs adds, is ignored. An
// empty text or another separator gives none.
std::optional<dev_t> parseDev(const std::string& text) {
    unsigned major = 0, minor = 0;
    char colon = 0;
    std::istringstream in(text);
    if (!(in >> major >> colon >> minor) || colon != ':') return std::nullopt;
    return makedev(major, minor);
}

std::optional<dev_t> readDev(const fs::path& dir) {
    return parseDev(readText(dir / "dev"));
}

// The device's folder in sysfs, links resolved; none for a device the kernel does not list.
std::optional<fs::path> nodeOf(dev_t dev, const SystemView& view) {
    // For 8:17 this is dev/block/8:17, a link to the device's folder. It must be resolved, because
    // the callers take the parents and the name of the result as the device's real place.
    const fs::path link = fs::path(view.sys) / "dev" / "block" /
                          (std::to_string(major(dev)) + ":" + std::to_string(minor(dev)));
    std::error_code ec;
    fs::path node = fs::canonical(link, ec);
    if (ec) return std::nullopt;
    return node;
}

bool isPartition(const fs::path& node) {
    return fs::exists(node / "partition");
}

// dev itself and every disk it lives on: the whole disk of a partition, and the disks beneath a
// device-mapper or RAID device, followed down through their slaves.
void collectDisks(dev_t dev, const SystemView& view, std::set<dev_t>& out, int depth = 0) {
    // The set is both the result and the mark of what was visited, so a disk reached by two ways
    // is walked once. A device at depth 9 is still recorded, but nothing beneath it is.
    if (!out.insert(dev).second || depth > 8) return;
    const auto node = nodeOf(dev, view);
    if (!node) return;
    // A partition's folder lies inside that of its disk, so for sdb1 the parent's "dev" gives sdb.
    if (isPartition(*node))
        if (auto parent = readDev(node->parent_path())) collectDisks(*parent, view, out, depth + 1);
    std::error_code ec;
    for (const auto& slave : fs::directory_iterator(*node / "slaves", ec))
        if (auto d = readDev(slave.path())) collectDisks(*d, view, out, depth + 1);
}

// The set includes dev itself, so a file system made straight on the whole disk counts like one on
// a partition.
bool liesOn(dev_t dev, dev_t disk, const SystemView& view) {
    std::set<dev_t> disks;
    collectDisks(dev, view, disks);
    return disks.count(disk) != 0;
}

std::optional<dev_t> blockDeviceAt(const std::string& path) {
    struct stat st {};
    // Sources such as "tmpfs" are bare names; without the test for "/" they would be looked up in
    // the current folder.
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return std::nullopt;
    return st.st_rdev;
}

// The mount table escapes blanks and backslashes as three octal digits.
std::string unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); i++) {
        // "My\040Disk" becomes "My Disk": octal 040 is 32, the blank. A backslash with fewer than
        // three characters after it is kept as it stands.
        const std::string oct = i + 3 < field.size() ? field.substr(i + 1, 3) : "";
        if (field[i] == '\\' && !oct.empty() && oct.find_first_not_of("01234567") == oct.npos) {
            out += static_cast<char>(std::stoi(oct, nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<Mount> parseMounts(const std::string& mountinfo) {
    std::vector<Mount> mounts;
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string f; in >> f;) fields.push_back(f);
        if (fields.size() < 7) continue;
        Mount m;
        m.point = unescape(fields[4]);
        // Major 0 marks a number that belongs to no disk, as tmpfs and btrfs report. For btrfs
        // only the source's device node, read below, leads to the disk.
        if (auto dev = parseDev(fields[2]); dev && major(*dev) != 0) m.devices.push_back(*dev);
        // A varying number of optional fields stands before the lone "-", so the source is counted
        // from there. In "36 35 8:17 / /mnt rw shared:1 - ext4 /dev/sdb1 rw" the dash is field 7
        // and the source field 9, counted from 0.
        for (size_t i = 6; i + 2 < fields.size(); i++)
            if (fields[i] == "-") {
                if (auto dev = blockDeviceAt(unescape(fields[i + 2]))) m.devices.push_back(*dev);
                break;
            }
        mounts.push_back(std::move(m));
    }
    return mounts;
}

// This chooses the message, not the outcome: a volume at a point not listed, such as /home/me, is
// still refused by the second pass in refusal().
bool isSystemPoint(const std::string& point) {
    for (const char* p : {"/", "/boot", "/boot/efi", "/efi", "/usr", "/var", "/home"})
        if (point == p) return true;
    return false;
}

// The first mount point (system ones first) of a volume that lives on disk.
std::optional<std::string> mountedOn(dev_t disk, const std::vector<Mount>& mounts,
                                     const SystemView& view, bool system) {
    for (const Mount& m : mounts) {
        if (isSystemPoint(m.point) != system) continue;
        for (dev_t dev : m.devices)
            if (liesOn(dev, disk, view)) return m.point;
    }
    return std::nullopt;
}

bool swapsOn(dev_t disk, const SystemView& view) {
    std::istringstream lines(view.swaps);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string path;
        if (!(in >> path)) continue;
        path = unescape(path);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) continue;
        // A swap partition is a device itself (st_rdev); a swap file lies on the device that holds
        // it (st_dev).
        if (liesOn(S_ISBLK(st.st_mode) ? st.st_rdev : st.st_dev, disk, view)) return true;
    }
    return false;
}

// A device that sits on the disk or on one of its partitions (LVM, RAID, encryption).
std::optional<std::string> holderOf(const fs::path& node) {
    std::vector<fs::path> places{node};
    std::error_code ec;
    // Partitions are subfolders with a "partition" file, which sets them apart from others such as
    // "queue". Each has its own "holders", so looking at the disk's alone would miss an encrypted
    // sdb1.
    for (const auto& entry : fs::directory_iterator(node, ec))
        if (entry.is_directory() && isPartition(entry.path())) places.push_back(entry.path());
    for (const auto& place : places)
        for (const auto& holder : fs::directory_iterator(place / "holders", ec))
            return holder.path().filename().string();
    return std::nullopt;
}

// Loop devices are attached by an administrator only; the tests write them.
bool isLoop(const fs::path& node) {
    // Matches a folder like virtual/block/loop0. A partition of it lies one level deeper and does
    // not match.
    return node.filename().string().rfind("loop", 0) == 0 &&
           node.parent_path().filename() == "block" &&
           node.parent_path().parent_path().filename() == "virtual";
}

// A whole disk the user plugs in: on a USB or memory-card bus, or marked by the kernel as
// removable (the medium) or hot-pluggable (a port on its way up that says "removable").
bool isExternal(const fs::path& node, const SystemView& view) {
    if (isLoop(node)) return true;
    // The boot and replay-protected areas of an eMMC chip are disks of their own, never a drive.
    static const std::regex emmcArea("mmcblk[0-9]+(boot[0-9]+|rpmb)");
    if (std::regex_match(node.filename().string(), emmcArea)) return false;
    if (readText(node / "removable").rfind("1", 0) == 0) return true;
    std::error_code ec;
    // Resolved like node, since the walk below compares the two paths and ends where they meet.
    const fs::path devices = fs::weakly_canonical(fs::path(view.sys) / "devices", ec);
    for (fs::path at = node; at != devices && at != at.parent_path(); at = at.parent_path()) {
        const std::string name = at.filename().string();
        if (name.rfind("usb", 0) == 0 || name.rfind("mmc", 0) == 0) return true;
        // The disk's own "removable" holds a digit and was read above; the folders above it use
        // words, of which only "removable" counts.
        if (at != node && readText(at / "removable").rfind("removable", 0) == 0) return true;
    }
    return false;
}

} // namespace

// The tables are copied once, so a volume mounted afterwards does not show; take a new view for
// each decision.
SystemView SystemView::live() {
    SystemView view;
    view.mountinfo = readText("/proc/self/mountinfo");
    view.swaps = readText("/proc/swaps");
    return view;
}

std::string refusal(dev_t disk, const std::string& name, dev_t imageDevice,
                    const SystemView& view) {
    const auto node = nodeOf(disk, view);
    if (!node) return name + " is not a disk this system knows.";
    // This comes before the rest because holderOf() and isExternal() expect the folder of a whole
    // disk.
    if (isPartition(*node)) return name + " is a partition, not a whole disk.";

    const std::vector<Mount> mounts = parseMounts(view.mountinfo);
    if (auto point = mountedOn(disk, mounts, view, true))
        return name + " holds the running system (" + *point + ").";
    if (auto point = mountedOn(disk, mounts, view, false))
        return name + " has a mounted volume (" + *point + "); unmount it first.";
    if (swapsOn(disk, view)) return name + " is in use as swap space.";
    if (auto holder = holderOf(*node)) return name + " is in use by the system (" + *holder + ").";
    if (liesOn(imageDevice, disk, view)) return name + " holds the image file itself.";
    if (!isExternal(*node, view))
        return name + " is not an external drive: only USB drives and memory cards are written.";
    return {};
}

std::string loopRefusal(int fd, dev_t disk, const std::string& name, uid_t uid,
                        const SystemView& view) {
    const auto node = nodeOf(disk, view);
    // A disk without a sysfs folder cannot be shown to be something other than a loop device, so
    // it goes on to the refusal below.
    if (node && !isLoop(*node)) return {};
    const std::string notYours = name + " is a loop device over a file that is not yours; for you "
                                        "only a loop device over a file of your own is written.";
    if (!node) return notYours;
    std::string backing = readText(*node / "loop" / "backing_file");
    if (!backing.empty() && backing.back() == '\n') backing.pop_back();
    loop_info64 info{};
    struct stat file {};
    // O_PATH needs no read permission on the file and does not read it. With O_NOFOLLOW a link in
    // the last place is opened as the link itself, whose inode is not the backing file's.
    const int backingFd = ::open(backing.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    // The name may by now lead to another file than the one attached. Only when device and inode
    // both equal what the loop device reports does the owner in `file` count.
    const bool found = backingFd >= 0 && fstat(backingFd, &file) == 0 &&
                       ioctl(fd, LOOP_GET_STATUS64, &info) == 0 && info.lo_device == file.st_dev &&
                       info.lo_inode == file.st_ino;
    if (backingFd >= 0) ::close(backingFd);
    return found && file.st_uid == uid ? std::string() : notYours;
}
