// The application object builds one world per instance: the models it creates read the settings,
// disks and arguments it was given, and two applications share nothing.
#include "StandIns.h"
#include "TestDrive.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    RecordingAlerts alerts;
};

} // namespace

TEST_F(ApplicationTest, TheModelsStandOnTheWorldTheyWereGiven) {
    {
        // The inner scope destroys this Settings before the application opens the same file. False
        // differs from the default, which the other test sees as true, so it must come from the
        // file.
        Settings stored(file(u"a.ini"_s));
        stored.setBackupDestination(dir.path());
        stored.setUpdateAutomatic(false);
    }
    Application app(alerts, standIns(file(u"a.ini"_s), {u"app"_s, u"--updated"_s, u"2.0"_s}));
    EXPECT_EQ(app.backup().destination(), dir.path());
    EXPECT_FALSE(app.updates().automatic());
    EXPECT_EQ(app.updates().status(), u"Updated to version 2.0."_s);

    app.flash().refresh();
    ASSERT_EQ(app.flash().drives().size(), 1);
    // Nothing here selects a drive: refresh() alone leaves the only stick, sdz, selected.
    EXPECT_EQ(app.flash().selection(), u"sdz"_s);
    EXPECT_EQ(app.flash().status(), u"1 external USB drive(s) found."_s);
}

TEST_F(ApplicationTest, TwoApplicationsShareNothing) {
    Application first(alerts, standIns(file(u"first.ini"_s)));
    Application second(alerts, standIns(file(u"second.ini"_s)));
    EXPECT_NE(&first.workers(), &second.workers());
    EXPECT_NE(&first.network(), &second.network());

    first.backup().choose(dir.path());
    first.updates().setAutomatic(false);
    EXPECT_EQ(first.settings().backupDestination(), dir.path());
    EXPECT_EQ(second.settings().backupDestination(), QString());
    EXPECT_TRUE(second.settings().updateAutomatic());

    TestDrive drive;
    drive.write(u"stats.db"_s, "x");
    MountedDrives mounted({drive.root()});
    // Only the first application rescans, so a root in the second could only have leaked across.
    first.stats().rescan();
    EXPECT_EQ(first.stats().drives().root(), drive.root());
    EXPECT_EQ(second.stats().drives().root(), std::nullopt);
}
