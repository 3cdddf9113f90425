// The drive choice the statistics, history and backup models share: what a scan finds and
// chooses, and what pinning keeps.
#include "TestDrive.h"
#include "models/DriveChoice.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DriveChoiceTest : public ::testing::Test {
protected:
    // Each drive gets a stats.db so that a scan finds it, while provisioned stays false, as the
    // first test checks.
    DriveChoiceTest() {
        first.write(u"stats.db"_s, "x"); // a drive not set up yet
        second.write(u"stats.db"_s, "x");
    }
    TestDrive first, second;
};

} // namespace

TEST_F(DriveChoiceTest, RescanFindsTheDrivesAndChoosesTheFirst) {
    DriveChoice choice;
    int announced = 0;
    QObject::connect(&choice, &ObservableModel::changed, [&] { ++announced; });
    {
        // The mounted drives are set only for this block; the checks after it read what the scan
        // stored.
        MountedDrives mounted({first.root(), second.root()});
        EXPECT_TRUE(choice.rescan());
    }
    ASSERT_EQ(choice.volumes().size(), 2);
    EXPECT_EQ(choice.root(), first.root());
    EXPECT_EQ(choice.volume()->root, first.root());
    EXPECT_FALSE(choice.volume()->provisioned);
    EXPECT_GT(announced, 0);

    choice.setRoot(second.root());
    EXPECT_EQ(choice.volume()->root, second.root());
    // Any root can be set, but volume() gives nothing when the root is not among the scanned
    // volumes.
    choice.setRoot(u"/not/listed"_s);
    EXPECT_EQ(choice.volume(), std::nullopt);

    MountedDrives none({});
    // A scan that finds nothing still counts as done, and it clears the earlier root.
    EXPECT_TRUE(choice.rescan());
    EXPECT_TRUE(choice.volumes().isEmpty());
    EXPECT_EQ(choice.root(), std::nullopt);
}

TEST_F(DriveChoiceTest, PinnedKeepsWhatWasPlaced) {
    DriveChoice choice;
    choice.setPinned(true);
    choice.setVolumes({{u"/placed"_s, u"Placed"_s, true}});
    choice.setRoot(u"/placed"_s);
    MountedDrives mounted({first.root()});
    // A pinned choice refuses the scan, so the mounted drive does not replace the placed one.
    EXPECT_FALSE(choice.rescan());
    EXPECT_EQ(choice.volumes().size(), 1);
    EXPECT_EQ(choice.root(), u"/placed"_s);
}
