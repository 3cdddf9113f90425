// Linux disks from committed samples of `lsblk --json --bytes` output: which disks are offered
// and what they are called.
#include "platform/linux/BlockDevices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QList<BlockDevices::Disk> disksIn(const QString& name, const QString& sysRoot = {}) {
    QFile file(QStringLiteral(PV_FIXTURES "/lsblk/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QList<BlockDevices::Disk> disks = BlockDevices::parse(file.readAll());
    if (!sysRoot.isEmpty())
        for (auto& disk : disks) BlockDevices::complete(disk, sysRoot);
    return disks;
}

// The drives the Linux provider offers from these disks.
QList<USBDrive> scan(const QList<BlockDevices::Disk>& disks, const QStringList& keptOff = {}) {
    return BlockDevices::externalDrives(disks, keptOff);
}

// A sysfs where the laptop's SD slot hangs under an MMC host and the card names itself.
class FakeSys {
public:
    FakeSys() {
        const QString card = dir_.filePath(u"devices/platform/sdhci/mmc_host/mmc0/mmc0:aaaa"_s);
        QDir().mkpath(card + u"/block/mmcblk0"_s);
        QFile name(card + u"/name"_s);
        name.open(QIODevice::WriteOnly);
        name.write("SD32G\n");
        name.close();
        QDir().mkpath(dir_.filePath(u"block"_s));
        QFile::link(card + u"/block/mmcblk0"_s, dir_.filePath(u"block/mmcblk0"_s));
        QFile::link(card, card + u"/block/mmcblk0/device"_s);
    }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

TEST(BlockDevices, LaptopOffersSticksAndCardsButNotItsOwnDisks) {
    FakeSys sys;
    const QList<USBDrive> expected = {
        {u"sda"_s, u"SanDisk Ultra"_s, 30752636928ull},   // a stick, one volume mounted
        {u"sdb"_s, u"Generic- SD/MMC"_s, 15931539456ull}, // a card in a USB reader
        {u"sdc"_s, u"Generic- Micro SD/M2"_s, 0},         // the reader's empty slot
        {u"mmcblk0"_s, u"SD32G"_s, 31914983424ull},       // the built-in slot, via sysfs
    };
    EXPECT_EQ(scan(disksIn(u"laptop.json"_s, sys.root())), expected);
    // Without sysfs lsblk says nothing about the built-in slot, and it is not offered.
    EXPECT_EQ(scan(disksIn(u"laptop.json"_s)), expected.mid(0, 3));
}

TEST(BlockDevices, NeverOffersTheDiskOfTheRunningSystem) {
    // Running from a USB disk: it holds / and /boot/efi; another stick holds swap; an eMMC
    // chip's boot area is never a target.
    const auto disks = disksIn(u"live-usb.json"_s);
    EXPECT_EQ(scan(disks),
              (QList<USBDrive>{{u"sdd"_s, u"Samsung Flash Drive FIT"_s, 62008590336ull}}));
    for (const auto& disk : disks) {
        if (disk.name == u"sdb"_s || disk.name == u"sdc"_s) {
            EXPECT_TRUE(BlockDevices::holdsSystem(disk));
        }
        if (disk.name == u"mmcblk1boot0"_s) {
            auto asMmc = disk;
            asMmc.transport = u"mmc"_s;
            EXPECT_FALSE(BlockDevices::isPluggable(asMmc));
        }
    }
}

TEST(BlockDevices, KeepsOffTheDiskThatHoldsTheImages) {
    const auto disks = disksIn(u"laptop.json"_s);
    // The application runs from the stick: its resources sit on sda1 (8:1).
    const QList<USBDrive> drives = scan(disks, {u"8:1"_s});
    EXPECT_TRUE(std::none_of(drives.begin(), drives.end(),
                             [](const USBDrive& d) { return d.id == u"sda"_s; }));
    EXPECT_EQ(drives.size(), 2);
}

TEST(BlockDevices, ReadsOlderLsblkOutput) {
    const auto disks = disksIn(u"lsblk-2.33.json"_s);
    ASSERT_EQ(disks.size(), 2);
    EXPECT_EQ(disks[1].mounts,
              (QList<BlockDevices::Mounted>{{u"/dev/sdb1"_s, u"/media/bob/STICK"_s}}));
    EXPECT_TRUE(disks[1].removable);
    EXPECT_EQ(scan(disks), (QList<USBDrive>{{u"sdb"_s, u"Verbatim STORE N GO"_s, 16008609792ull}}));
}

TEST(BlockDevices, SizesAreWholeBytesOrNothing) {
    const std::pair<const char*, quint64> cases[] = {
        {"16008609792", 16008609792ull},
        {"\" 512 \"", 512},
        {"-5", 0},
        {"1e300", 0},
        {"\"lots\"", 0},
        {"true", 0},
    };
    for (const auto& [size, bytes] : cases) {
        const QByteArray json =
            QByteArray(R"({"blockdevices": [{"name": "sdb", "size": )") + size + "}]}";
        const auto disks = BlockDevices::parse(json);
        ASSERT_EQ(disks.size(), 1) << size;
        EXPECT_EQ(disks[0].size, bytes) << size;
    }
}

TEST(BlockDevices, NamesADriveByVendorAndModelOrNotAtAll) {
    const std::pair<const char*, QString> cases[] = {
        {R"("vendor": " Kingston ", "model": "DataTraveler  ")", u"Kingston DataTraveler"_s},
        {R"("vendor": "Generic", "model": null)", u"Generic"_s},
        {R"("model": "\tUltra Fit\n")", u"Ultra Fit"_s},
        {R"("vendor": " ", "model": "")", u"USB drive"_s},
        {R"("vendor": 7)", u"USB drive"_s},
    };
    for (const auto& [fields, name] : cases) {
        const QByteArray json = QByteArray(R"({"blockdevices": [{"name": "sdb", "type": "disk", )"
                                           R"("tran": "usb", "size": 512, )") +
                                fields + "}]}";
        EXPECT_EQ(scan(BlockDevices::parse(json)), (QList<USBDrive>{{u"sdb"_s, name, 512}}))
            << fields;
    }
}

} // namespace
