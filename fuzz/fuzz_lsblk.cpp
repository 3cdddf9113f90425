// The block-device reader on fuzzed lsblk output: whatever the JSON holds, the drives offered
// are exactly the whole, pluggable disks holding no system, in lsblk's order, each with an
// identity and a name.
#include "fuzz_common.h"

#include "platform/linux/BlockDevices.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<BlockDevices::Disk> disks =
        BlockDevices::parse(QByteArrayView(data, qsizetype(size)));
    const QList<USBDrive> drives = BlockDevices::externalDrives(disks, {});
    qsizetype next = 0;
    for (const BlockDevices::Disk& disk : disks) {
        if (!BlockDevices::isExternal(disk, {})) continue;
        FUZZ_CHECK(BlockDevices::isPluggable(disk) && !BlockDevices::holdsSystem(disk));
        FUZZ_CHECK(next < drives.size());
        const USBDrive& drive = drives[next++];
        FUZZ_CHECK(drive.id == disk.name && !drive.id.isEmpty());
        FUZZ_CHECK(drive.size == disk.size && !drive.model.isEmpty());
    }
    FUZZ_CHECK(next == drives.size());
    return 0;
}
