// History access over the core: versions from the log, texts, documents, comparisons, restore.
#include "history/History.h"

#include "HistoryFixture.h"
#include "Promptly.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The same name serves twice on a test drive: for the live document at its root and for the folder
// .pvv/novel.md with the log and the version files.
const QString doc = u"novel.md"_s;

// The error starts as badArgument, so a successful open has to set it to ok for the check to pass.
// After a failed open the error is compared with itself, and the caller must look at the null
// pointer.
std::unique_ptr<History> openHistory(const TestDrive& drive, const QString& name = doc) {
    PvError error = PvError::badArgument;
    std::unique_ptr<History> history = History::open(drive.root(), name, error);
    EXPECT_EQ(error, history ? PvError::ok : error);
    return history;
}

// With the prefix "old " and a count of 2 this gives "old 0\nold 1\n", so two different prefixes
// make texts that share no line.
QString lines(int count, const char* prefix) {
    QString text;
    for (int i = 0; i < count; ++i) text += QString::fromUtf8(prefix) + QString::number(i) + u'\n';
    return text;
}

} // namespace

TEST(History, ADocumentFolderWithoutALogHasNoHistory) {
    TestDrive drive;
    drive.makeFolder(u".pvv/novel.md"_s);
    PvError error = PvError::ok;
    // The folder alone is not enough: without history.log inside, open reports noHistory instead
    // of giving a history with zero versions.
    EXPECT_EQ(History::open(drive.root(), doc, error), nullptr);
    EXPECT_EQ(error, PvError::noHistory);
    EXPECT_EQ(History::open(drive.root(), u"../novel.md"_s, error), nullptr);
    EXPECT_EQ(error, PvError::badArgument);
}

TEST(History, CopiesEveryLogEntryInLogOrder) {
    TestDrive drive;
    writeHistory(drive, doc,
                 {{1, 'a', "one\n", ""}, {2, 't', "two\n", "chapter one"}, {3, '\xE9', "", ""}},
                 "two\n");
    const std::unique_ptr<History> history = openHistory(drive);
    ASSERT_TRUE(history);
    // The rows follow from the fixture: each parent is the id before it (0 for the first), the
    // size is the text's byte count, and the day is id % 10. An empty tag leaves the field out of
    // the log line and reads back empty.
    const QList<DocVersion> expected = {
        {1, 0, u'a', 4, u"1.md"_s, u"2024-03-01 10:00:00"_s, QString()},
        {2, 1, u't', 4, u"2.md"_s, u"2024-03-02 10:00:00"_s, u"chapter one"_s},
        // The kind byte is a Latin-1 character.
        {3, 2, QChar(0xE9), 0, u"3.md"_s, u"2024-03-03 10:00:00"_s, QString()},
    };
    EXPECT_EQ(history->versions(), expected);
    EXPECT_EQ(history->versions()[2].kind, u'\u00e9');
}

TEST(History, ReadsVersionTextsAndEmptyTextForWhatCannotBeRead) {
    TestDrive drive;
    writeHistory(drive, doc,
                 {{1, 'a', "caf\xC3\xA9\n", ""},
                  {2, 'a', "", ""},
                  {3, 'a', "bad \xFF byte", ""},
                  {4, 'a', "seen\0unseen", ""}},
                 "");
    // A plain literal turned into a QByteArray ends at its NUL, so the fixture wrote just "seen"
    // and logged a size of 4. The file is written again with its length given: 4 + 1 + 6 = 11
    // bytes.
    drive.write(u".pvv/novel.md/4.md"_s, QByteArray("seen\0unseen", 11));
    const std::unique_ptr<History> history = openHistory(drive);
    ASSERT_TRUE(history);
    EXPECT_EQ(history->read(1), u"caf\u00e9\n"_s);
    // A null QString equals an empty one, so an empty version and an unknown id look the same to a
    // caller of read.
    EXPECT_EQ(history->read(2), QString());            // an empty version
    EXPECT_EQ(history->read(9), QString());            // an id not in the log
    EXPECT_EQ(history->read(3), u"bad \uFFFD byte"_s); // repaired, not refused
    EXPECT_EQ(history->read(4), u"seen"_s);            // nothing after a NUL
}

TEST(History, ListsDocumentsWithAHistory) {
    TestDrive drive;
    EXPECT_EQ(History::documents(drive.root()), QStringList());
    writeHistory(drive, u"a.md"_s, {{1, 'a', "a\n", ""}}, "a\n");
    writeHistory(drive, u"b.md"_s, {{1, 'a', "b\n", ""}}, "b\n");
    // A folder whose name starts with a dot must not turn up among the documents.
    drive.makeFolder(u".pvv/.hidden"_s);
    QStringList names = History::documents(drive.root());
    std::sort(names.begin(), names.end()); // the core keeps the file system's order
    EXPECT_EQ(names, (QStringList{u"a.md"_s, u"b.md"_s}));
}

TEST(History, ReadsTheLiveDocument) {
    TestDrive drive;
    // The live text differs from the version's, so reading the wrong file would show. Its CR LF
    // must come through unchanged.
    writeHistory(drive, doc, {{1, 'a', "old\n", ""}}, "now\r\n");
    EXPECT_EQ(History::liveDocument(drive.root(), doc), u"now\r\n"_s);
    EXPECT_EQ(History::liveDocument(drive.root(), u"gone.md"_s), QString());
}

TEST(History, ComparesTexts) {
    auto ops = [](const QList<DiffRow>& rows) {
        QList<DiffOp> result;
        for (const DiffRow& row : rows) result.append(row.op);
        return result;
    };
    const QString three = u"a\nb\nc"_s;
    EXPECT_EQ(ops(History::diff(three, three)),
              (QList<DiffOp>{DiffOp::equal, DiffOp::equal, DiffOp::equal}));
    // A replaced line is one change row holding its index in both texts, counted from 0, not a
    // removal followed by an addition.
    EXPECT_EQ(
        History::diff(three, u"a\nB\nc"_s),
        (QList<DiffRow>{{DiffOp::equal, 0, 0}, {DiffOp::change, 1, 1}, {DiffOp::equal, 2, 2}}));
    EXPECT_EQ(ops(History::diff(three, u"a\r\nb\r\nc"_s)),
              (QList<DiffOp>{DiffOp::equal, DiffOp::equal, DiffOp::equal}));
    // Past the core's work area the comparison gives nothing.
    EXPECT_TRUE(History::diff(lines(1020, "old "), lines(1020, "new ")).isEmpty());
    // Only the text before a NUL is compared.
    EXPECT_EQ(ops(History::diff(u"a"_s, QString(u"a\0b"_s))), QList<DiffOp>{DiffOp::equal});
}

TEST(History, RevertRecordsTheRestoreAsANewVersion) {
    TestDrive drive;
    writeHistory(drive, doc, {{1, 'a', "first\n", ""}, {2, 'a', "second\n", ""}}, "second\n");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The history used for the restore is gone when this statement ends. The checks below open the
    // log again, so they see what reached the drive and not what an object remembered.
    ASSERT_EQ(openHistory(drive)->revert(1), PvError::ok);
    EXPECT_EQ(drive.read(doc), "first\n");

    const std::unique_ptr<History> reopened = openHistory(drive);
    // The live text already equalled version 2, and the log gains a single entry, for the restore
    // itself.
    ASSERT_EQ(reopened->versions().size(), 3);
    const DocVersion restored = reopened->versions().last();
    EXPECT_EQ(restored.kind, u't');
    EXPECT_EQ(restored.tag, u"reverted to version 1"_s);
    const QDateTime when = QDateTime::fromString(restored.when, u"yyyy-MM-dd HH:mm:ss"_s);
    EXPECT_TRUE(when.isValid()) << qPrintable(restored.when);
    // The log drops fractions of a second: a restore at 10:00:00.900 reads back as 10:00:00,
    // earlier than a clock read just before it. The bounds are widened for that.
    EXPECT_GE(when, before.addSecs(-1)); // local time, to the second
    EXPECT_LE(when, QDateTime::currentDateTime().addSecs(1));
}

TEST(History, RevertFailuresAreValues) {
    TestDrive drive;
    writeHistory(drive, doc, {{1, 'a', "first\n", ""}, {2, 'a', "second\n", ""}}, "second\n");
    EXPECT_EQ(openHistory(drive)->revert(7), PvError::badArgument);
    // Version 1 keeps its log line and loses its file, so the id is still known and the failure is
    // io, where the unknown id 7 gave badArgument.
    drive.remove(u".pvv/novel.md/1.md"_s);
    EXPECT_EQ(openHistory(drive)->revert(1), PvError::io);
    EXPECT_EQ(drive.read(doc), "second\n");
    EXPECT_EQ(openHistory(drive)->versions().size(), 2);
}

// A history folder or live document that is a link is not read, nor written by a restore; a FIFO
// in a document's place does not hold the window up.
TEST(History, LinksAndFifosOnTheDriveAreNotFollowed) {
    TestDrive drive, elsewhere;
    // The history behind the links is a good one, so code that followed them would succeed. The
    // empty results below therefore come from the links.
    writeHistory(elsewhere, doc, {{1, 't', "one\n", ""}}, "one\n");
    std::filesystem::create_directory_symlink(elsewhere.path(u".pvv"_s).toStdString(),
                                              drive.path(u".pvv"_s).toStdString());
    std::filesystem::create_symlink(elsewhere.path(doc).toStdString(),
                                    drive.path(doc).toStdString());
    PvError error = PvError::ok;
    EXPECT_EQ(History::open(drive.root(), doc, error), nullptr);
    EXPECT_EQ(error, PvError::noHistory);
    EXPECT_TRUE(History::documents(drive.root()).isEmpty());
    EXPECT_EQ(History::liveDocument(drive.root(), doc), QString());

    TestDrive fifo;
    const std::string live = fifo.path(doc).toStdString();
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does.
    ASSERT_EQ(mkfifo(live.c_str(), 0600), 0);
    // Starting from a text that is not empty shows that the call really returned and assigned its
    // result.
    QString text = u"unread"_s;
    EXPECT_TRUE(returnsPromptly([&] { text = History::liveDocument(fifo.root(), doc); }, {live}));
    EXPECT_EQ(text, QString());
}

TEST(History, RevertWritesNothingIntoAHistoryFolderThatBecameALink) {
    TestDrive drive, elsewhere;
    writeHistory(drive, doc, {{1, 't', "one\n", ""}, {2, 'a', "two\n", ""}}, "two\n");
    const std::unique_ptr<History> history = openHistory(drive);
    ASSERT_TRUE(history);
    const std::string folder = drive.path(u".pvv/novel.md"_s).toStdString();
    const std::string moved = elsewhere.path(u"moved"_s).toStdString();
    // The history was opened while the folder was real, so the swap falls between open and revert.
    // A rename works within one file system, so both test drives have to be on the same one.
    std::filesystem::rename(folder, moved);
    std::filesystem::create_directory_symlink(moved, folder);
    const QByteArray log = elsewhere.read(u"moved/history.log"_s);

    // The file of version 1 can still be reached through the link, so this failure is not about a
    // missing file.
    EXPECT_EQ(history->revert(1), PvError::io);
    EXPECT_EQ(elsewhere.read(u"moved/history.log"_s), log);
    // A version file written before the log entry would leave the log untouched and still make
    // this count 4.
    EXPECT_EQ(QDir(elsewhere.path(u"moved"_s)).entryList(QDir::Files).size(), 3); // log, 1.md, 2.md
    EXPECT_EQ(drive.read(doc), "two\n");
}
