// Putting a backup back onto a drive: a sample drive backed up and put back onto a freshly made
// one gives back every document and history file byte for byte; a drive's own different file is
// kept and named; a damaged copy is named and never used; a link or FIFO on the drive where a
// file goes stops the run before anything is written; an interrupted run's temporaries go.
#include "BackupFixture.h"
#include "Promptly.h"
#include "backup/BackupRestore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Every regular file below root but the drive's own keys and statistics, with its SHA-256.
QMap<QString, QByteArray> writingOn(const QString& root) {
    // The map sorts by path and compares by content, so two snapshots are equal only when the same
    // paths hold the same bytes. Hidden files have to be listed too, or a temporary whose name
    // starts with a dot would go unnoticed.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(root).relativeFilePath(it.next());
        if (rel.startsWith(u".pv/"_s)) continue;
        files[rel] = QCryptographicHash::hash(readFile(it.filePath()), QCryptographicHash::Sha256);
    }
    return files;
}

// Names below root an unfinished put-back would leave.
QStringList leftovers(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    // The slash in the pattern ties the match to the start of a name, so a document that merely
    // contains ".pv-restore." further in is not counted. filePath() still refers to the entry
    // next() has just returned.
    while (it.hasNext())
        if (it.next().contains(u"/.pv-restore."_s)) found << it.filePath();
    return found;
}

class RestoreTest : public BackupTest {
protected:
    // Runs anew for each test, so every one starts with a finished backup and an untouched second
    // drive. The check is an EXPECT because gtest's ASSERT macros return from the function, which
    // a constructor does not allow.
    RestoreTest() {
        EXPECT_FALSE(run().error);
        fresh.makeSample({u"--fresh"_s, u"--seed"_s, u"12"_s});
    }

    // Writes into the same drive on each call, so a second call within one test sees what the
    // first one put there.
    BackupRestore::Report restore() const { return BackupRestore::restore(target(), fresh.root()); }

    // What the backup holds, as the manifest lists it.
    QStringList listed() const { return manifest().entries.keys(); }

    TestDrive fresh;
};

TEST_F(RestoreTest, PutsTheWholeBackupBackOntoAFreshDrive) {
    const auto report = restore();
    EXPECT_TRUE(report.ok()) << report.lines().join(u'\n').toStdString();
    EXPECT_GT(report.restored, 0);
    EXPECT_EQ(report.restored + report.alreadyThere, listed().size())
        << "the system's own files are on a fresh drive already";
    // Without this check an empty list would let the loop below pass having compared nothing.
    ASSERT_FALSE(eligible().isEmpty());
    for (const QString& rel : eligible())
        EXPECT_EQ(fresh.read(rel), drive.read(rel)) << rel.toStdString();
    EXPECT_EQ(timeOf(fresh.path(listed().first())), manifest().entries.first().mtime)
        << "a file put back keeps the time it had when it was copied";

    // The drive now holds what the backup holds, so a second run must find every listed file in
    // place and write none.
    const auto again = restore();
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.restored, 0);
    EXPECT_EQ(again.alreadyThere, listed().size());
    EXPECT_EQ(again.lines().first(), u"Nothing needed putting back."_s);
}

TEST_F(RestoreTest, KeepsTheDrivesOwnVersionAndNamesIt) {
    const QString rel = listed().first();
    fresh.write(rel, "written on the new stick");
    const auto report = restore();
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.kept, QStringList{rel});
    EXPECT_EQ(fresh.read(rel), "written on the new stick");
    EXPECT_TRUE(report.lines().contains(u"Kept the drive's own version of 1 file: %1."_s.arg(rel)));
    // A kept file counts neither as restored nor as already there: with 10 files listed, the two
    // counts add up to 9.
    EXPECT_EQ(report.restored + report.alreadyThere, listed().size() - 1);
}

TEST_F(RestoreTest, NeverUsesADamagedCopy) {
    const QString damaged = listed().first(), missing = listed().last();
    QByteArray bytes = readFile(copyOf(damaged));
    // Flipping the lowest bit leaves the length as it was, so comparing sizes cannot reveal the
    // damage; only the content can.
    bytes[0] = char(bytes[0] ^ 1);
    writeFile(copyOf(damaged), bytes);
    QFile::remove(copyOf(missing));

    const auto report = restore();
    EXPECT_FALSE(report.ok());
    // A copy that is gone is reported in the same list as one that was altered, in the order the
    // manifest lists them.
    EXPECT_EQ(report.damaged, (QStringList{damaged, missing}));
    EXPECT_FALSE(fresh.exists(damaged));
    EXPECT_FALSE(fresh.exists(missing));
    EXPECT_EQ(report.restored + report.alreadyThere, listed().size() - 2);
    EXPECT_TRUE(leftovers(fresh.root()).isEmpty());
}

TEST_F(RestoreTest, RefusesALinkOrSpecialFileOnTheDriveBeforeWritingAnything) {
    QTemporaryDir outside;
    // With the last listed file, a check made only as each file's turn came would be too late:
    // earlier files would already be on the drive and show in the snapshot.
    const QString rel = listed().last();
    const QString folder = rel.left(rel.lastIndexOf(u'/'));
    ASSERT_FALSE(folder.isEmpty());
    const struct {
        const char* what;
        std::function<void(const TestDrive&)> make;
    } cases[] = {
        {"a link at the file",
         [&](const TestDrive& d) {
             d.makeFolder(folder);
             // The link's target does not exist, so a test that follows links would see a free
             // place. Writing through it would create "x" in the outside folder, which must stay
             // empty.
             QFile::link(outside.path() + u"/x"_s, d.path(rel));
         }},
        {"a FIFO at the file",
         [&](const TestDrive& d) {
             d.makeFolder(folder);
             // Opening a FIFO for reading normally blocks until a writer appears, which is why the
             // run below has to return promptly.
             mkfifo(QFile::encodeName(d.path(rel)), 0600);
         }},
        {"a link at its folder",
         [&](const TestDrive& d) {
             // Only the parent is made, because the folder's own place must be free for the link:
             // for "a/b", "a" is created and "a/b" becomes the link.
             if (folder.contains(u'/')) d.makeFolder(folder.left(folder.lastIndexOf(u'/')));
             QFile::link(outside.path(), d.path(folder));
         }},
    };
    for (const auto& c : cases) {
        TestDrive stick;
        stick.makeSample({u"--fresh"_s});
        c.make(stick);
        // Taken after the obstacle is in place, so any difference later comes from the restore.
        const auto before = writingOn(stick.root());
        BackupRestore::Report report;
        EXPECT_TRUE(
            returnsPromptly([&] { report = BackupRestore::restore(target(), stick.root()); },
                            {stick.path(rel).toStdString()}))
            << c.what;
        EXPECT_TRUE(report.error.startsWith(u"on the drive, "_s)) << c.what;
        EXPECT_EQ(writingOn(stick.root()), before) << c.what << ": nothing is written";
        EXPECT_TRUE(QDir(outside.path()).isEmpty()) << c.what;
    }
}

TEST_F(RestoreTest, RemovesWhatAnInterruptedRunLeft) {
    const QString rel = listed().first();
    // Keeps the trailing slash so the name can simply be appended: "a/b.md" gives "a/", while
    // "b.md" gives an empty prefix, meaning the root.
    const QString folder = rel.contains(u'/') ? rel.left(rel.lastIndexOf(u'/')) + u'/' : QString();
    fresh.write(folder + u".pv-restore.notes.md.1f2e"_s, "half a copy");
    // Proves that leftovers() sees the planted file; otherwise the empty list at the end would say
    // nothing about removal.
    ASSERT_EQ(leftovers(fresh.root()).size(), 1);
    EXPECT_TRUE(restore().ok());
    EXPECT_TRUE(leftovers(fresh.root()).isEmpty());
}

TEST_F(RestoreTest, SaysWhyNothingCanBePutBack) {
    QTemporaryDir empty, notADrive;
    EXPECT_EQ(BackupRestore::restore(empty.path(), fresh.root()).error,
              empty.path() + u" holds no backup of a drive."_s);
    EXPECT_EQ(BackupRestore::restore(target(), notADrive.path()).error,
              u"the folder is not a Penvale drive."_s);
    EXPECT_TRUE(QDir(notADrive.path()).isEmpty());
}

TEST_F(RestoreTest, FindsTheBackupsInADestination) {
    QDir(dest.path()).mkpath(u"Penvale/Empty"_s);
    const auto found = BackupRestore::backupsIn(dest.path(), BackupRestore::Detail::counted);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].name, name);
    EXPECT_EQ(found[0].files, listed().size());
    EXPECT_TRUE(found[0].lastCopy.isValid());
    // The default detail leaves the count at -1, which cannot be mistaken for a backup of 0 files.
    // value(0) yields a default entry if the list is empty instead of reading out of range.
    EXPECT_EQ(BackupRestore::backupsIn(dest.path()).value(0).files, -1) << "not counted";
}

} // namespace
