// What the writer refuses, read from a made-up sysfs tree and mount table: a desktop whose root
// file system sits on LVM on the internal disk, a mounted stick, a locked encrypted stick, and
// a clean one.
#include "DiskCheck.h"
#include "GzipFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

// Asks refusal about one device number after another and compares its text, where an empty answer
// means the disk may be written. Each test first lays out folders, number files and symlinks under
// a scratch folder, then fills in the mount or swap text of the view where it matters. The view is
// passed to refusal as plain data, so made-up disks do. Only the swap test takes a number from a
// real file system, the one that holds its scratch folder.
class FakeSystem {
public:
    FakeSystem()
        : marker_("") {
        // Set in the body, not in an initializer: view is declared before marker_, so it would be
        // built before the folder is known.
        view.sys = marker_.folder() + "/sys";
    }

    // A block device at devices/PARENT/NAME with its number; linked from dev/block.
    fs::path device(const std::string& where, const std::string& number, bool partition = false) {
        const fs::path node = fs::path(view.sys) / "devices" / where;
        fs::create_directories(node);
        // The unnamed stream closes at the end of the statement, so the number is on disk before
        // refusal reads it.
        std::ofstream(node / "dev") << number << "\n";
        // The presence of this file marks a partition; its disk is the folder above, so sda1 must
        // be made at sda/sda1.
        if (partition) std::ofstream(node / "partition") << "1\n";
        fs::create_directories(fs::path(view.sys) / "dev" / "block");
        // The link target is relative to the folder holding the link: 8:0 points to
        // ../../devices/pci/block/sda. A number used twice in one tree throws here, as the link
        // already exists.
        fs::create_directory_symlink(fs::relative(node, fs::path(view.sys) / "dev" / "block"),
                                     fs::path(view.sys) / "dev" / "block" / number);
        return node;
    }

    static void link(const fs::path& from, const std::string& name, const fs::path& to) {
        fs::create_directories(from);
        fs::create_directory_symlink(to, from / name);
    }

    const std::string& scratch() const { return marker_.folder(); }

    SystemView view;

private:
    TempFile marker_;
};

// The default image device, 1:1, is in none of the made-up trees, so the check for the image's own
// disk stays quiet unless a case names a device.
std::string refusalOf(const FakeSystem& system, unsigned major, unsigned minor,
                      dev_t image = makedev(1, 1)) {
    return refusal(makedev(major, minor), "/dev/x", image, system.view);
}

TEST(DiskCheck, RefusesWhatHoldsTheSystemOrIsInUse) {
    FakeSystem sys;
    const fs::path sda = sys.device("pci/block/sda", "8:0");
    sys.device("pci/block/sda/sda1", "8:1", true);
    const fs::path sda2 = sys.device("pci/block/sda/sda2", "8:2", true);
    const fs::path dm0 = sys.device("virtual/block/dm-0", "253:0");
    FakeSystem::link(dm0 / "slaves", "sda2", sda2);
    FakeSystem::link(sda2 / "holders", "dm-0", dm0);

    sys.device("usb/block/sdb", "8:16");
    sys.device("usb/block/sdb/sdb1", "8:17", true);
    sys.device("usb/block/sdc", "8:32");
    sys.device("usb/block/sdd", "8:48");
    const fs::path sdd1 = sys.device("usb/block/sdd/sdd1", "8:49", true);
    const fs::path dm1 = sys.device("virtual/block/dm-1", "253:1");
    FakeSystem::link(sdd1 / "holders", "dm-1", dm1);

    // The third field is the device number. Root is on 253:0, so refusing 8:0 means going from
    // dm-0 through sda2 to sda. The \040 is an octal space, which the expected message shows
    // decoded.
    sys.view.mountinfo = "22 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/vg-root rw\n"
                         "25 22 0:5 / /proc rw - proc proc rw\n"
                         "30 22 8:17 / /media/ann/PEN\\040VALE rw,nosuid - vfat /dev/sdb1 rw\n";

    EXPECT_EQ(refusalOf(sys, 8, 0), "/dev/x holds the running system (/).");
    EXPECT_EQ(refusalOf(sys, 8, 16),
              "/dev/x has a mounted volume (/media/ann/PEN VALE); unmount it first.");
    // This partition is mounted too; being a partition is what gets reported.
    EXPECT_EQ(refusalOf(sys, 8, 17), "/dev/x is a partition, not a whole disk.");
    EXPECT_EQ(refusalOf(sys, 8, 48), "/dev/x is in use by the system (dm-1).");
    EXPECT_EQ(refusalOf(sys, 9, 9), "/dev/x is not a disk this system knows.");
    EXPECT_EQ(refusalOf(sys, 8, 32), "");
    EXPECT_EQ(refusalOf(sys, 8, 32, makedev(8, 32)), "/dev/x holds the image file itself.");
}

// Any program of the session may start the writer while the elevation is remembered, so an
// unused internal disk must be refused as firmly as the system's own.
TEST(DiskCheck, WritesOnlyExternalDisks) {
    FakeSystem sys;
    sys.device("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "8:0");
    sys.device("pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1", "259:0");
    // No removable file is written for this stick, so its place below usb2 has to be enough.
    sys.device("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb",
               "8:16");
    sys.device("platform/fe320000.mmc/mmc_host/mmc1/mmc1:aaaa/block/mmcblk1", "179:0");
    sys.device("platform/fe330000.mmc/mmc_host/mmc0/mmc0:0001/block/mmcblk0boot0", "179:8");
    const fs::path card = sys.device("pci0000:00/0000:00:1c.0/reader/block/sdc", "8:32");
    std::ofstream(card / "removable") << "1\n";
    const fs::path port = fs::path(sys.view.sys) / "devices" / "pci0000:00/0000:00:1c.4/tb";
    sys.device("pci0000:00/0000:00:1c.4/tb/nvme1/nvme1n1", "259:1");
    // The mark sits on a folder above the disk, not on the disk itself. It must follow the device
    // call, which creates that folder: a stream opened in a missing folder fails without a word.
    std::ofstream(port / "removable") << "removable\n";
    const fs::path fixed = sys.device("pci0000:00/0000:00:02.0/virtio1/block/vda", "252:0");
    std::ofstream(fixed / "removable") << "0\n";
    sys.device("virtual/block/loop3", "7:3");
    sys.device("virtual/block/zram0", "251:0");

    const std::string refused =
        "/dev/x is not an external drive: only USB drives and memory cards are written.";
    struct Case {
        const char* what;
        unsigned major, minor;
        std::string refusal;
    } cases[] = {
        {"an unused SATA disk", 8, 0, refused},
        {"an NVMe disk", 259, 0, refused},
        {"a virtual disk marked fixed", 252, 0, refused},
        {"a RAM disk", 251, 0, refused},
        {"a USB stick", 8, 16, ""},
        {"a memory card", 179, 0, ""},
        {"the boot area of an eMMC chip", 179, 8, refused},
        {"a card reader's removable medium", 8, 32, ""},
        {"a disk behind a hot-plug port", 259, 1, ""},
        {"a loop device", 7, 3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(refusalOf(sys, c.major, c.minor), c.refusal) << c.what;
}

TEST(DiskCheck, RefusesTheDiskOfASwapFile) {
    FakeSystem sys;
    const std::string swapFile = sys.scratch() + "/swapfile";
    std::ofstream(swapFile) << "swap";
    struct stat st {};
    ASSERT_EQ(stat(swapFile.c_str(), &st), 0);
    const std::string number =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // The disk gets the number of the file system that really holds the swap file, so a stat of
    // that path leads back to this entry.
    sys.device("virtual/block/vdz", number);
    sys.view.swaps = "Filename\tType\tSize\tUsed\tPriority\n" + swapFile + "\tfile\t1024\t0\t-2\n";
    EXPECT_EQ(refusalOf(sys, major(st.st_dev), minor(st.st_dev)),
              "/dev/x is in use as swap space.");
}

} // namespace
