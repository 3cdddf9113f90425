// The drive handle over the core, and the application's names for the core's codes.
#include "drives/Drive.h"

#include "Promptly.h"
#include "TestDrive.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

TEST(PvError, RawValuesAreTheCoresCodes) {
    EXPECT_EQ(pvErrorFromRaw(0), PvError::ok);
    EXPECT_EQ(pvErrorFromRaw(-3), PvError::notDrive);
    EXPECT_EQ(pvErrorFromRaw(-8), PvError::bufferTooSmall);
    EXPECT_EQ(pvErrorFromRaw(-9), PvError::noHistory);
    // -10 and 1 lie just outside the known codes. They give nullopt, so callers have to check
    // before dereferencing.
    EXPECT_EQ(pvErrorFromRaw(-10), std::nullopt);
    EXPECT_EQ(pvErrorFromRaw(1), std::nullopt);
    // The result is dereferenced without a check, which relies on the codes from -9 to 0 having no
    // gap. A new core code needs an enumerator, and this range has to grow with it.
    for (int32_t raw = -9; raw <= 0; ++raw) EXPECT_EQ(rawValue(*pvErrorFromRaw(raw)), raw);
    EXPECT_EQ(PV_E_NO_HISTORY, rawValue(PvError::noHistory));
}

TEST(PvError, TextsAreTheCores) {
    EXPECT_EQ(coreText(PvError::notDrive), u"not a Penvale drive"_s);
    EXPECT_EQ(coreText(PvError::io), u"could not read or write the drive"_s);
    // The core has no wording of its own for this code and falls back to its general text, so a
    // caller that wants to explain it must supply the words.
    EXPECT_EQ(coreText(PvError::noHistory), u"unknown error"_s);
}

TEST(Drive, OpeningAFolderWithoutAKeyFailsWithNotDrive) {
    TestDrive folder;
    // A stats.db is present but unreadable as a record. Getting notDrive and not a statistics
    // error shows that the missing key is noticed first.
    folder.write(u"stats.db"_s, "not a record");
    PvError error = PvError::ok;
    EXPECT_EQ(Drive::open(folder.root(), error), nullptr);
    EXPECT_EQ(error, PvError::notDrive);
    EXPECT_EQ(Drive::open(folder.path(u"missing"_s), error), nullptr);
    EXPECT_EQ(error, PvError::notDrive);
}

TEST(Drive, AFreshlyProvisionedDriveHasNoStats) {
    TestDrive drive;
    EXPECT_FALSE(Drive::isDrive(drive.root()));
    ASSERT_EQ(Drive::provision(drive.root(), Drive::Existing::keep), PvError::ok);
    EXPECT_TRUE(Drive::isDrive(drive.root()));

    PvError error = PvError::ok;
    // isDrive is satisfied by the key alone, while open also needs statistics. A true isDrive
    // therefore does not promise that open succeeds, and callers must handle noStats.
    EXPECT_EQ(Drive::open(drive.root(), error), nullptr);
    EXPECT_EQ(error, PvError::noStats);
}

TEST(Drive, ProvisioningKeepsAWorkingKeyUnlessForced) {
    TestDrive drive;
    ASSERT_EQ(Drive::provision(drive.root(), Drive::Existing::keep), PvError::ok);
    const QByteArray key = drive.read(u".pv/drive.key"_s);
    // With keep, an existing key is reported and its bytes stay as they are; the read below
    // confirms that nothing was rewritten.
    EXPECT_EQ(Drive::provision(drive.root(), Drive::Existing::keep), PvError::alreadyProvisioned);
    EXPECT_EQ(drive.read(u".pv/drive.key"_s), key);
    EXPECT_EQ(Drive::provision(drive.root(), Drive::Existing::replace), PvError::ok);
    EXPECT_NE(drive.read(u".pv/drive.key"_s), key);
}

TEST(Drive, CopiesTheSummaryAndTheDaysOut) {
    TestDrive sample;
    sample.makeSample({u"--seed"_s, u"7"_s, u"--days"_s, u"30"_s});
    // Starts as io so that the ok expected below must have been set by open; a successful call
    // also writes the error argument.
    PvError error = PvError::io;
    const std::unique_ptr<Drive> drive = Drive::open(sample.root(), error);
    ASSERT_TRUE(drive);
    EXPECT_EQ(error, PvError::ok);
    const pv_summary& summary = drive->summary();
    EXPECT_EQ(summary.day_count, 30u);
    ASSERT_EQ(drive->days().size(), 30);
    // Strictly rising days mean both sorted and free of duplicates. The record's ring keeps days
    // in the order they were noted, so callers may rely on this order only because of what days()
    // delivers.
    for (qsizetype i = 1; i < drive->days().size(); ++i) {
        EXPECT_LT(drive->days()[i - 1].day, drive->days()[i].day);
    }
    EXPECT_EQ(drive->days().first().day, summary.first_day);
    EXPECT_EQ(drive->days().last().day, summary.last_day);

    const QJsonDocument json = QJsonDocument::fromJson(drive->exportJSON().toUtf8());
    ASSERT_TRUE(json.isObject()) << qPrintable(drive->exportJSON());
    EXPECT_FALSE(json.object().isEmpty());
}

TEST(Drive, ADriveWithoutWritingDaysHasAnEmptyDayList) {
    TestDrive sample;
    // Zero days is different from no statistics: the record exists, so open succeeds and the list
    // is simply empty.
    sample.makeSample({u"--days"_s, u"0"_s});
    PvError error = PvError::io;
    const std::unique_ptr<Drive> drive = Drive::open(sample.root(), error);
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->summary().day_count, 0u);
    EXPECT_TRUE(drive->days().isEmpty());
    EXPECT_FALSE(drive->exportJSON().isEmpty()); // its fixed members are always there
}

// A stick may carry any file system, and any name on it may be a link or a FIFO.
TEST(Drive, ProvisioningNeverWritesThroughALinkedKey) {
    TestDrive drive, elsewhere;
    elsewhere.write(u"precious"_s, "keep me");
    drive.makeFolder(u".pv"_s);
    std::filesystem::create_symlink(elsewhere.path(u"precious"_s).toStdString(),
                                    drive.path(u".pv/drive.key"_s).toStdString());
    // The link is not taken for an existing key, which would give alreadyProvisioned, and replace
    // does not override the refusal either. Both calls fail with io and leave the link and its
    // target as they were.
    EXPECT_EQ(Drive::provision(drive.root(), Drive::Existing::keep), PvError::io);
    EXPECT_EQ(Drive::provision(drive.root(), Drive::Existing::replace), PvError::io);
    EXPECT_EQ(elsewhere.read(u"precious"_s), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(drive.path(u".pv/drive.key"_s).toStdString()));
}

TEST(Drive, OpeningDoesNotWaitOnAFifoForStatistics) {
    TestDrive drive;
    // The key has to be in place first, or open would stop at notDrive and not get as far as
    // stats.db.
    ASSERT_EQ(Drive::provision(drive.root(), Drive::Existing::keep), PvError::ok);
    const std::string stats = drive.path(u"stats.db"_s).toStdString();
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. A plain open would hang.
    ASSERT_EQ(mkfifo(stats.c_str(), 0600), 0);
    PvError error = PvError::ok;
    // Starts as true, so the false expected below can only come from a call that returned.
    bool opened = true;
    EXPECT_TRUE(
        returnsPromptly([&] { opened = Drive::open(drive.root(), error) != nullptr; }, {stats}));
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, PvError::noStats);
}
