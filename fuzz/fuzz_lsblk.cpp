// The block-device reader on fuzzed lsblk output: whatever the JSON holds, the disk utility's
// answers made from it are property lists that read back, and a disk is offered only when it
// is a whole, pluggable disk holding no system.
#include "fuzz_common.h"

#include "platform/PropertyList.h"
#include "platform/linux/BlockDevices.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<BlockDevices::Disk> disks =
        BlockDevices::parse(QByteArrayView(data, qsizetype(size)));
    FUZZ_CHECK(PropertyList::parse(BlockDevices::listAnswer(disks, {})).has_value());
    for (const BlockDevices::Disk& disk : disks) {
        const auto info = BlockDevices::infoAnswer(disks, disk.name, {});
        FUZZ_CHECK(info.has_value() && PropertyList::parse(*info).has_value());
        if (BlockDevices::isExternal(disk, {}))
            FUZZ_CHECK(BlockDevices::isPluggable(disk) && !BlockDevices::holdsSystem(disk));
    }
    return 0;
}
