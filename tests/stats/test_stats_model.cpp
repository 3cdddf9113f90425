// The Statistics tab's model: which drive it reads, what it copies, and what it says.
#include "stats/StatsModel.h"

#include "TestDrive.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString plugIn = u"Plug in a Penvale drive and press Refresh."_s;
const QString recovered = u"Recovered from the backup copy after an interrupted write."_s;
const QString noStats = u"This drive has no statistics yet. Boot it and write something."_s;
const QString unreadable =
    u"The statistics on this drive could not be read.\n\nPenvale has stopped writing to them "
    u"rather than overwrite what is there, so nothing is lost yet. Do not delete stats.db or "
    u"stats.bak."_s;

QString readFrom(const char* file, uint32_t seq) {
    return u"Read from "_s + QString::fromUtf8(file) + u", record "_s + QString::number(seq) +
           u"."_s;
}

// The model after a rescan that found exactly this drive.
void rescanWith(StatsModel& model, const TestDrive& drive) {
    MountedDrives mounted{drive.root()};
    model.rescan();
}

void swapFiles(const TestDrive& drive, const QString& a, const QString& b) {
    const QByteArray first = drive.read(a);
    drive.write(a, drive.read(b));
    drive.write(b, first);
}

} // namespace

TEST(StatsModel, WithoutADriveItAsksForOne) {
    StatsModel model;
    EXPECT_EQ(model.status(), plugIn);
    model.rescan();
    EXPECT_TRUE(model.volumes().isEmpty());
    EXPECT_FALSE(model.selection());
    EXPECT_FALSE(model.summary());
    EXPECT_EQ(model.status(), plugIn);
    EXPECT_FALSE(model.busy());
}

TEST(StatsModel, ReadsTheNewerCopyAndSaysWhich) {
    TestDrive drive;
    drive.makeSample({u"--days"_s, u"20"_s});
    StatsModel model;
    rescanWith(model, drive);
    EXPECT_EQ(model.selection(), drive.root());
    ASSERT_TRUE(model.summary());
    const uint32_t seq = model.summary()->seq;
    EXPECT_EQ(model.summary()->source, 0);
    EXPECT_EQ(model.days().size(), 20);
    EXPECT_EQ(model.status(), readFrom("stats.db", seq));

    // The backup copy holding the newer record.
    swapFiles(drive, u"stats.db"_s, u"stats.bak"_s);
    model.load();
    ASSERT_TRUE(model.summary());
    EXPECT_EQ(model.summary()->source, 1);
    EXPECT_EQ(model.status(), readFrom("stats.bak", seq));
}

TEST(StatsModel, OneValidCopyReadsAsRecovered) {
    for (const QString& missing : {u"stats.db"_s, u"stats.bak"_s}) {
        SCOPED_TRACE(qPrintable(missing));
        TestDrive drive;
        drive.makeSample();
        drive.remove(missing);
        StatsModel model;
        rescanWith(model, drive);
        EXPECT_TRUE(model.summary());
        EXPECT_FALSE(model.days().isEmpty());
        EXPECT_EQ(model.status(), recovered);
    }
}

TEST(StatsModel, AFreshlyWrittenDriveIsSetUpOnItsFirstLoad) {
    TestDrive drive;
    drive.makeSample({u"--fresh"_s});
    StatsModel model;
    rescanWith(model, drive);
    ASSERT_EQ(model.volumes().size(), 1);
    EXPECT_FALSE(model.volumes()[0].provisioned);
    EXPECT_TRUE(drive.exists(u".pv/drive.key"_s));
    EXPECT_FALSE(model.summary());
    EXPECT_EQ(model.status(), noStats);
}

TEST(StatsModel, StatisticsUnderALostKeyAreUnreadableAndLeftAlone) {
    TestDrive drive;
    drive.makeSample({u"--unprovisioned"_s});
    const QByteArray main = drive.read(u"stats.db"_s), backup = drive.read(u"stats.bak"_s);
    StatsModel model;
    rescanWith(model, drive);
    EXPECT_TRUE(drive.exists(u".pv/drive.key"_s));
    EXPECT_FALSE(model.summary());
    EXPECT_TRUE(model.days().isEmpty());
    EXPECT_EQ(model.status(), unreadable);
    EXPECT_EQ(drive.read(u"stats.db"_s), main);
    EXPECT_EQ(drive.read(u"stats.bak"_s), backup);
}

TEST(StatsModel, ChoosingAnotherDriveReplacesWhatIsShown) {
    TestDrive first, second;
    first.makeSample({u"--days"_s, u"10"_s});
    second.makeSample({u"--days"_s, u"25"_s});
    StatsModel model;
    MountedDrives mounted{first.root(), second.root()};
    model.rescan();
    EXPECT_EQ(model.selection(), first.root());
    EXPECT_EQ(model.days().size(), 10);

    model.setSelection(second.root());
    model.load();
    EXPECT_EQ(model.days().size(), 25);
    ASSERT_TRUE(model.summary());
    EXPECT_EQ(model.status(), readFrom("stats.db", model.summary()->seq));
}

TEST(StatsModel, AFailedLoadShowsNoOldNumbersAndProvisionsOnlyListedDrives) {
    TestDrive drive, stranger;
    drive.makeSample();
    stranger.makeSample({u"--fresh"_s});
    StatsModel model;
    rescanWith(model, drive);
    ASSERT_TRUE(model.summary());

    model.setSelection(stranger.root()); // not in the list: not set up here
    model.load();
    EXPECT_FALSE(model.summary());
    EXPECT_TRUE(model.days().isEmpty());
    EXPECT_EQ(model.status(), u"not a Penvale drive"_s);
    EXPECT_FALSE(stranger.exists(u".pv/drive.key"_s));

    model.setSelection(std::nullopt);
    model.load();
    EXPECT_EQ(model.status(), plugIn);
}

TEST(StatsModel, PinnedItIgnoresRescans) {
    TestDrive placed, other;
    placed.makeSample();
    other.makeSample();
    StatsModel model;
    model.setPinned(true);
    model.setVolumes({{placed.root(), u"PENVALE"_s, true}});
    model.setSelection(placed.root());
    model.load();
    int announced = 0;
    QObject::connect(&model, &ObservableModel::changed, [&] { ++announced; });
    {
        MountedDrives mounted{other.root()};
        model.rescan();
    }
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(model.selection(), placed.root());
    EXPECT_EQ(model.volumes().size(), 1);
}
