// The run's one-line summary and the human-readable sizes.
#include "backup/BackupResult.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds results from bare counts and compares the sentences made from them with the exact text a
// user reads, down to singular, plural and double spaces between sentences. The counts are
// positional, in the order copied, skipped, verified, repaired, bytes; an error or a list of
// failed files is set on the result afterwards. Further tests check the state of a new result and
// the size formatting that the summaries use.
BackupResult result(int copied, int skipped, int verified, int repaired, int64_t bytes) {
    BackupResult r;
    r.copied = copied;
    r.skipped = skipped;
    r.verified = verified;
    r.repaired = repaired;
    r.bytes = bytes;
    return r;
}

} // namespace

TEST(BackupResult, Summaries) {
    struct Case {
        BackupResult result;
        QString summary;
    };
    // Every count is non-zero here, yet the expected text holds only the error: a failed run
    // mentions none of its counts.
    BackupResult failed = result(3, 4, 5, 6, 7);
    failed.error = u"cannot read the drive"_s;
    // In {0, 7, 5, 2, 10} the repair sentence replaces the re-check one, although 5 copies were
    // verified, and the 10 bytes go unmentioned because nothing was copied.
    const Case cases[] = {
        {failed, u"Backup failed: cannot read the drive"_s},
        {result(1, 0, 0, 0, 2048), u"Copied 1 file (2.0 KB), each one verified."_s},
        {result(3, 9, 0, 0, 100), u"Copied 3 files (100 bytes), each one verified."_s},
        {result(0, 1, 0, 0, 0), u"Already up to date (1 file checked)."_s},
        {result(0, 0, 0, 0, 0), u"Already up to date (0 files checked)."_s},
        {result(0, 7, 5, 2, 10),
         u"Already up to date (7 files checked).  Put back 2 damaged or missing copies."_s},
        {result(0, 7, 5, 1, 10),
         u"Already up to date (7 files checked).  Put back 1 damaged or missing copy."_s},
        {result(0, 7, 5, 0, 10),
         u"Already up to date (7 files checked).  Re-checked 5, all intact."_s},
        {result(2, 7, 1, 0, 1048576),
         u"Copied 2 files (1.0 MB), each one verified.  Re-checked 1, all intact."_s},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result.summary(), c.summary);
}

TEST(BackupResult, NothingCopiedWithFilesUnvouchedForIsNotUpToDate) {
    BackupResult one = result(0, 7, 5, 0, 0);
    one.failed = {u"a.md (could not read it on the drive)"_s};
    EXPECT_EQ(one.summary(), u"Nothing copied (7 files checked); 1 file could not be vouched for.  "
                             u"Re-checked 5, all intact."_s);
    BackupResult two = result(0, 1, 0, 1, 0);
    two.failed = {u"a.md (could not read it on the drive)"_s,
                  u"b.md (could not read it on the drive)"_s};
    EXPECT_EQ(two.summary(), u"Nothing copied (1 file checked); 2 files could not be vouched "
                             u"for.  Put back 1 damaged or missing copy."_s);
}

TEST(BackupResult, FreshResult) {
    const QDateTime before = QDateTime::currentDateTime();
    const BackupResult r;
    EXPECT_EQ(r.copied + r.skipped + r.verified + r.repaired, 0);
    EXPECT_EQ(r.bytes, 0);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_FALSE(r.warning || r.error);
    // The result takes its time when it is constructed, a moment after "before", so the two may
    // fall on either side of a second.
    EXPECT_LE(std::abs(before.secsTo(r.when)), 1);
}

TEST(BackupResult, HumanSizesUseAPointInEveryLocale) {
    // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
    // KB and rounds up to 1024.0. MB is the largest unit, so 5 << 30 gives 5120.0; the cast keeps
    // that shift from overflowing a 32-bit int.
    const std::pair<int64_t, const char*> cases[] = {
        {-5, "-5 bytes"},    {0, "0 bytes"},        {1023, "1023 bytes"},
        {1024, "1.0 KB"},    {1536, "1.5 KB"},      {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"}, {10485760, "10.0 MB"}, {int64_t(5) << 30, "5120.0 MB"},
    };
    for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::German)}) {
        // German writes a decimal comma, so formatting through the default locale would give "1,5
        // KB" here.
        QLocale::setDefault(locale);
        for (const auto& [n, text] : cases)
            EXPECT_EQ(BackupResult::human(n), QString::fromLatin1(text));
    }
    // The default locale belongs to the whole process and would otherwise stay German for later
    // tests.
    QLocale::setDefault(QLocale::system());
}
