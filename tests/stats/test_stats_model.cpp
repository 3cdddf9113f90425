// The Statistics tab's model: which drive it reads, what it copies, and what it says.
#include "stats/StatsModel.h"

#include "TestDrive.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The expected texts are spelled out here, so a change of wording in the model fails these tests.
const QString plugIn = u"Plug in a Penvale drive and press Refresh."_s;
const QString recovered = u"Recovered from the backup copy after an interrupted write."_s;
const QString noStats = u"This drive has no statistics yet. Boot it and write something."_s;
const QString unreadable =
    u"The statistics on this drive could not be read.\n\nPenvale has stopped writing to them "
    u"rather than overwrite what is there, so nothing is lost yet. Do not delete stats.db or "
    u"stats.bak."_s;

// readFrom("stats.db", 7) gives "Read from stats.db, record 7."
QString readFrom(const char* file, uint32_t seq) {
    return u"Read from "_s + QString::fromUtf8(file) + u", record "_s + QString::number(seq) +
           u"."_s;
}

// The model after a rescan that found exactly this drive.
void rescanWith(StatsModel& model, const TestDrive& drive) {
    // The mounted drives last only until this function returns. A test that calls model.load()
    // afterwards works from the root the rescan chose.
    MountedDrives mounted{drive.root()};
    model.rescan();
}

void swapFiles(const TestDrive& drive, const QString& a, const QString& b) {
    // The first file has to be held in memory, because the next line overwrites it.
    const QByteArray first = drive.read(a);
    drive.write(a, drive.read(b));
    drive.write(b, first);
}

// The world of one test: the model and the network access manager it is handed (no test here
// publishes).
class Statistics : public ::testing::Test {
protected:
    QNetworkAccessManager network;
    StatsModel model{network};
};

} // namespace

TEST_F(Statistics, WithoutADriveItAsksForOne) {
    // The status is already right before any rescan, and a rescan that finds nothing leaves it the
    // same.
    EXPECT_EQ(model.status(), plugIn);
    model.rescan();
    EXPECT_TRUE(model.drives().volumes().isEmpty());
    EXPECT_FALSE(model.drives().root());
    EXPECT_FALSE(model.summary());
    EXPECT_EQ(model.status(), plugIn);
    EXPECT_FALSE(model.busy());
}

TEST_F(Statistics, ReadsTheNewerCopyAndSaysWhich) {
    TestDrive drive;
    drive.makeSample({u"--days"_s, u"20"_s});
    rescanWith(model, drive);
    EXPECT_EQ(model.drives().root(), drive.root());
    ASSERT_TRUE(model.summary());
    // Kept for the second half: swapping the files moves the record to the other name but leaves
    // its number alone. Source 0 stands for stats.db and 1 for stats.bak.
    const uint32_t seq = model.summary()->seq;
    EXPECT_EQ(model.summary()->source, 0);
    EXPECT_EQ(model.days().size(), 20);
    EXPECT_EQ(model.status(), readFrom("stats.db", seq));

    // The backup copy holding the newer record.
    swapFiles(drive, u"stats.db"_s, u"stats.bak"_s);
    // A plain load rereads the chosen drive, so no drive needs to be mounted here.
    model.load();
    ASSERT_TRUE(model.summary());
    EXPECT_EQ(model.summary()->source, 1);
    EXPECT_EQ(model.status(), readFrom("stats.bak", seq));
}

TEST_F(Statistics, OneValidCopyReadsAsRecovered) {
    // Losing either file gives the same text, even when stats.db is the one that remains.
    for (const QString& missing : {u"stats.db"_s, u"stats.bak"_s}) {
        SCOPED_TRACE(qPrintable(missing));
        TestDrive drive;
        drive.makeSample();
        drive.remove(missing);
        // A new model for each turn, so that nothing loaded from the previous drive can satisfy
        // the checks.
        StatsModel fresh(network);
        rescanWith(fresh, drive);
        EXPECT_TRUE(fresh.summary());
        EXPECT_FALSE(fresh.days().isEmpty());
        EXPECT_EQ(fresh.status(), recovered);
    }
}

TEST_F(Statistics, AFreshlyWrittenDriveIsSetUpOnItsFirstLoad) {
    TestDrive drive;
    drive.makeSample({u"--fresh"_s});
    rescanWith(model, drive);
    ASSERT_EQ(model.drives().volumes().size(), 1);
    // The list entry keeps what the scan saw, while the key file checked next was made after it.
    // The two differ until another scan.
    EXPECT_FALSE(model.drives().volumes()[0].provisioned);
    EXPECT_TRUE(drive.exists(u".pv/drive.key"_s));
    EXPECT_FALSE(model.summary());
    EXPECT_EQ(model.status(), noStats);
}

TEST_F(Statistics, StatisticsUnderALostKeyAreUnreadableAndLeftAlone) {
    TestDrive drive;
    drive.makeSample({u"--unprovisioned"_s});
    // Both files are copied before the rescan. It makes a new key, which cannot read these
    // statistics, and the bytes must come through unchanged.
    const QByteArray main = drive.read(u"stats.db"_s), backup = drive.read(u"stats.bak"_s);
    rescanWith(model, drive);
    EXPECT_TRUE(drive.exists(u".pv/drive.key"_s));
    EXPECT_FALSE(model.summary());
    EXPECT_TRUE(model.days().isEmpty());
    EXPECT_EQ(model.status(), unreadable);
    EXPECT_EQ(drive.read(u"stats.db"_s), main);
    EXPECT_EQ(drive.read(u"stats.bak"_s), backup);
}

TEST_F(Statistics, ChoosingAnotherDriveReplacesWhatIsShown) {
    TestDrive first, second;
    first.makeSample({u"--days"_s, u"10"_s});
    second.makeSample({u"--days"_s, u"25"_s});
    // The order matters: the rescan picks the first of these. The day counts, 10 and 25, tell
    // which drive was read.
    MountedDrives mounted{first.root(), second.root()};
    model.rescan();
    EXPECT_EQ(model.drives().root(), first.root());
    EXPECT_EQ(model.days().size(), 10);

    // The picker's choice is announced as the model's own change.
    int announced = 0;
    QObject::connect(&model, &ObservableModel::changed, [&] { ++announced; });
    model.drives().setRoot(second.root());
    // Counted before load(), which announces changes of its own.
    EXPECT_EQ(announced, 1);
    model.load();
    EXPECT_EQ(model.days().size(), 25);
    ASSERT_TRUE(model.summary());
    EXPECT_EQ(model.status(), readFrom("stats.db", model.summary()->seq));
}

TEST_F(Statistics, AFailedLoadShowsNoOldNumbersAndProvisionsOnlyListedDrives) {
    TestDrive drive, stranger;
    drive.makeSample();
    stranger.makeSample({u"--fresh"_s});
    rescanWith(model, drive);
    // There must be old numbers first, or their absence below would prove nothing.
    ASSERT_TRUE(model.summary());

    model.drives().setRoot(stranger.root()); // not in the list: not set up here
    model.load();
    EXPECT_FALSE(model.summary());
    EXPECT_TRUE(model.days().isEmpty());
    EXPECT_EQ(model.status(), u"not a Penvale drive"_s);
    // A fresh drive that the rescan lists gets its key on loading; this one differs only in being
    // absent from the list.
    EXPECT_FALSE(stranger.exists(u".pv/drive.key"_s));

    model.drives().setRoot(std::nullopt);
    model.load();
    EXPECT_EQ(model.status(), plugIn);
}

TEST_F(Statistics, PinnedItIgnoresRescans) {
    TestDrive placed, other;
    placed.makeSample();
    other.makeSample();
    model.drives().setPinned(true);
    // Filled in by hand, since a pinned model takes no list from a rescan.
    model.drives().setVolumes({{placed.root(), u"PENVALE"_s, true}});
    model.drives().setRoot(placed.root());
    model.load();
    int announced = 0;
    // Connected after the load, so only the rescan below could raise the count.
    QObject::connect(&model, &ObservableModel::changed, [&] { ++announced; });
    {
        // A different drive is mounted, so a rescan that went through would change the root.
        MountedDrives mounted{other.root()};
        model.rescan();
    }
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(model.drives().root(), placed.root());
    EXPECT_EQ(model.drives().volumes().size(), 1);
}
