// The whole road as root: the flash model starts the real pv-writer through pv_authorized_exec
// on a loop device and reports the outcome; the Linux unmount frees a mounted disk. Loop
// devices are detached and mounts undone even when a test fails.
#include "FlashFixture.h"
#include "LoopDevice.h"

#include "EnvironmentGuard.h"
#include "platform/linux/Disks.h"

#include <pv_core.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The model with the real launch and the build's resources (pv-writer and the sample images).
struct RealFlash : FlashFixture {
    explicit RealFlash(const LoopDevice& loop, bool realUnmount = true) {
        auto disks = std::make_shared<FakeDisks>();
        disks->scan = [name = QString::fromStdString(loop.name())] {
            return QList<USBDrive>{{name, u"Loop Device"_s, 64ull << 20}};
        };
        disks->unmount = [realUnmount](const QString& disk) {
            return realUnmount &&
                   Platform::LinuxDisks(Platform::LinuxDisks::System::real()).unmountDisk(disk);
        };
        FlashModel::System system;
        system.disks = disks;
        system.resources = [] { return std::optional<QString>(QStringLiteral(PV_RESOURCES)); };
        system.launch = pv_authorized_exec;
        model = std::make_unique<FlashModel>(alerts, workers, system);
        model->refresh();
    }

    EnvironmentGuard direct{"PV_ELEVATE", std::nullopt}; // root: the writer runs directly
    // ... for root itself, even when the tests run under sudo: the loop devices are root's.
    EnvironmentGuard sudoUser{"SUDO_UID", std::nullopt}, pkexecUser{"PKEXEC_UID", std::nullopt};

    void flash(BootMode boot, FSChoice fs) {
        model->setBoot(boot);
        model->setFs(fs);
        model->flash();
        EXPECT_TRUE(waitForOutcome(60000));
    }
};

TEST(FlashEndToEnd, WritesTheSampleImageOntoALoopDevice) {
    SKIP_WITHOUT_LOOP_DEVICES();
    LoopDevice loop;
    ASSERT_TRUE(loop.ok());
    RealFlash f(loop);
    f.recordStatuses();
    f.flash(BootMode::bios, FSChoice::fat32);

    EXPECT_EQ(f.model->status(), u"Done — you can remove the drive."_s);
    EXPECT_EQ(f.model->progress(), 1);
    ASSERT_EQ(f.alerts.shown.size(), 2u);
    EXPECT_EQ(f.alerts.shown[1].title, u"Finished"_s);
    EXPECT_TRUE(f.statuses.contains(u"Writing… 48 MB"_s));
    const std::string image = gunzip(PV_RESOURCES "/images/bios_fat32.img.gz");
    EXPECT_EQ(image.size(), 48u << 20);
    EXPECT_TRUE(loop.read(image.size()) == image);
}

TEST(FlashEndToEnd, AReadOnlyDriveGetsTheWriteProtectAdvice) {
    SKIP_WITHOUT_LOOP_DEVICES();
    LoopDevice loop({64 << 20, true, false});
    ASSERT_TRUE(loop.ok());
    RealFlash f(loop);
    f.flash(BootMode::uefi, FSChoice::exfat);

    const QString error = u"Permission denied: /dev/"_s + QString::fromStdString(loop.name()) +
                          u" is write-protected."_s;
    EXPECT_EQ(f.model->status(), u"Failed: "_s + error);
    ASSERT_EQ(f.alerts.shown.size(), 2u);
    EXPECT_TRUE(f.alerts.shown[1].text.startsWith(u"Linux denied writing to the drive."_s));
    EXPECT_TRUE(f.alerts.shown[1].text.endsWith(u"("_s + error + u")"_s));
}

TEST(FlashEndToEnd, AMountedDriveIsRefused) {
    SKIP_WITHOUT_LOOP_DEVICES();
    LoopDevice loop({64 << 20, false, true});
    ASSERT_TRUE(loop.ok());
    if (!loop.mountPartition()) GTEST_SKIP() << "this kernel cannot mount ext4";
    RealFlash f(loop, false); // the unmount "fails" and leaves the volume mounted
    f.flash(BootMode::uefi, FSChoice::fat32);

    EXPECT_EQ(f.model->status(),
              u"Failed: "_s + QString::fromStdString(loop.path()) + u" has a mounted volume ("_s +
                  QString::fromStdString(loop.mountPoint()) + u"); unmount it first."_s);
    ASSERT_EQ(f.alerts.shown.size(), 2u);
    EXPECT_TRUE(f.alerts.shown[1].text.endsWith(
        u"Make sure the drive is plugged in and not write-protected, then try again."_s));
    EXPECT_EQ(shell("mountpoint -q " + loop.mountPoint()), 0) << "the mounted volume is untouched";
}

TEST(FlashEndToEnd, UnmountFreesEveryVolumeOfTheDisk) {
    SKIP_WITHOUT_LOOP_DEVICES();
    LoopDevice loop({64 << 20, false, true});
    ASSERT_TRUE(loop.ok());
    if (!loop.mountPartition()) GTEST_SKIP() << "this kernel cannot mount ext4";
    const Platform::LinuxDisks disks(Platform::LinuxDisks::System::real());
    EXPECT_TRUE(disks.unmountDisk(QString::fromStdString(loop.path())));
    EXPECT_NE(shell("mountpoint -q " + loop.mountPoint()), 0);
}

} // namespace
