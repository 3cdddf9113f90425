// The engine on sample drives: what is copied and where, what a second run does, changed and
// damaged copies, lost files, unreadable drive files, and the runs that cannot start.
#include "BackupFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "platform/Files.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Files that must never travel, placed beside the sample's own.
void addLeftOutFiles(const TestDrive& drive) {
    drive.write(u"notes/stats.db"_s, "not the statistics");
    drive.write(u"notes/stats.bak"_s, "x");
    drive.write(u"settings.cfg"_s, "x");
    drive.write(u"drafts/autosave.md"_s, "x");
    drive.write(u".DS_Store"_s, "x");
    drive.write(u"old/.penvale-backup"_s, "# a stray manifest\n");
    drive.write(u".penvale-backup"_s, "# a stray manifest\n");
    drive.write(u".penvale-backup-lost.txt"_s, "a stray log\n");
    drive.write(u".penvale-backup.damaged"_s, "a stray kept-aside manifest\n");
    drive.write(u".penvale-backup-lost.txt.damaged"_s, "a stray kept-aside log\n");
    drive.write(u".pv/other"_s, "x");
    drive.write(u"chapters/.hidden/one.md"_s, "hidden folders travel too");
}

} // namespace

TEST_F(BackupTest, FirstRunCopiesEveryEligibleFileAndProvesIt) {
    addLeftOutFiles(drive);
    const QStringList files = eligible();
    ASSERT_TRUE(files.contains(u".pvv/novel.md/history.log"_s));
    ASSERT_TRUE(files.contains(u"chapters/.hidden/one.md"_s));
    ASSERT_TRUE(drive.exists(u".pv/drive.key"_s));

    const BackupResult r = run();
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
    EXPECT_EQ(r.copied, files.size());
    EXPECT_EQ(r.skipped, 0);
    EXPECT_EQ(r.verified, 0);
    int64_t bytes = 0;
    for (const QString& rel : files) bytes += QFileInfo(drive.path(rel)).size();
    EXPECT_EQ(r.bytes, bytes);
    EXPECT_TRUE(r.summary().startsWith(u"Copied %1 files ("_s.arg(files.size())));

    const BackupManifest m = manifest();
    EXPECT_EQ(m.entries.keys(), files);
    for (const QString& rel : files) {
        EXPECT_EQ(readFile(copyOf(rel)), drive.read(rel)) << qPrintable(rel);
        const BackupEntry& e = m.entries[rel];
        EXPECT_EQ(e.sha, Platform::fileSha256(drive.path(rel)));
        EXPECT_EQ(e.size, QFileInfo(drive.path(rel)).size());
        EXPECT_EQ(e.mtime, timeOf(drive.path(rel)));
        EXPECT_EQ(timeOf(copyOf(rel)), e.mtime);
        EXPECT_LE(std::abs(e.verified - QDateTime::currentSecsSinceEpoch()), 5);
    }
    // The backup's own log is not the drive's stray one, and nothing else arrived.
    EXPECT_FALSE(QFileInfo::exists(copyOf(u".penvale-backup-lost.txt"_s)));
    EXPECT_TRUE(readFile(m.path()).startsWith(BackupManifest::header.toUtf8()));
    QStringList arrived;
    QDirIterator it(target(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) arrived.append(QDir(target()).relativeFilePath(it.next()));
    arrived.sort();
    QStringList expected = QStringList(files)
                           << BackupManifest::fileName << u".penvale-backup.tidy"_s;
    expected.sort();
    EXPECT_EQ(arrived, expected);
}

TEST_F(BackupTest, SecondRunSkipsEverythingAndRechecksTwenty) {
    const qsizetype count = eligible().size();
    ASSERT_GT(count, 20);
    run();
    const BackupResult r = run();
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(r.skipped, count);
    EXPECT_EQ(r.verified, 20);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(r.summary(),
              u"Already up to date (%1 files checked).  Re-checked 20, all intact."_s.arg(count));

    const BackupResult deep = run(true);
    EXPECT_EQ(deep.verified, count);
}

TEST_F(BackupTest, AnEarlierSavesOrderAndNamesThatSortAroundAFolderKeepEveryEntry) {
    // "a.md" beside the folder "a", and names that UTF-16 and UTF-8 put in different orders,
    // as an earlier save did (its entries in UTF-16 order).
    for (const QString& rel : {u"a.md"_s, u"a/x.md"_s, u"a b.md"_s, u"\U0001F600.md"_s,
                               u"\uFF01.md"_s, u"z/\U0001F600/\uFF01.md"_s, u"z/\uFF01.md"_s})
        drive.write(rel, rel.toUtf8());
    run();
    BackupManifest older = manifest();
    ASSERT_EQ(older.entries.keys(), eligible());
    for (BackupEntry& e : older.entries) e.verified = 1; // every one among the stalest
    older.save();

    const BackupResult r = run(true);
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(r.repaired, 0);
    EXPECT_EQ(r.verified, eligible().size());
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
    EXPECT_EQ(manifest().entries.keys(), eligible());
    // Written anew in byte order of the paths, which the next run reads as a stream.
    QStringList lines = QString::fromUtf8(readFile(manifest().path())).split(u'\n');
    lines.removeFirst();
    lines.removeLast();
    QList<QByteArray> rels;
    for (const QString& line : lines) rels.append(line.section(u'\t', 4).toUtf8());
    EXPECT_TRUE(std::is_sorted(rels.begin(), rels.end()));
    EXPECT_EQ(run().skipped, eligible().size());
}

TEST_F(BackupTest, NameRules) {
    const std::pair<QString, QString> cases[] = {
        {u"  My/Deck \n"_s, u"My-Deck"_s}, {u" \t\n "_s, u"Writing stick"_s},
        {QString(), u"Writing stick"_s},   {u"a/b/c"_s, u"a-b-c"_s},
        {u"."_s, u"Writing stick"_s}, // a label of dots would name no folder of its own
        {u" .. "_s, u"Writing stick"_s},   {u"..."_s, u"..."_s},
    };
    for (const auto& [volumeName, folder] : cases) {
        EXPECT_EQ(Backup::folderName(volumeName), folder);
        name = volumeName;
        EXPECT_EQ(target(), dest.path() + u"/Penvale/"_s + folder);
    }
    name = u"  My/Deck "_s;
    run();
    EXPECT_TRUE(QFileInfo::exists(dest.path() + u"/Penvale/My-Deck/novel.md"_s));
}

TEST_F(BackupTest, ChangedFilesAreCopiedAgainAndNewerCopiesLeftAlone) {
    run();
    const int64_t t = timeOf(drive.path(u"novel.md"_s)), p = timeOf(drive.path(u"poems.md"_s));

    drive.write(u"novel.md"_s, drive.read(u"novel.md"_s) + "One more line.\n"); // new size
    setTime(drive.path(u"novel.md"_s), t);
    const QByteArray poems = drive.read(u"poems.md"_s);
    setTime(drive.path(u"poems.md"_s), p + 100); // same size, newer
    BackupResult r = run();
    EXPECT_EQ(r.copied, 2);
    EXPECT_EQ(readFile(copyOf(u"novel.md"_s)), drive.read(u"novel.md"_s));
    EXPECT_EQ(manifest().entries[u"poems.md"_s].mtime, p + 100);

    // A copy newer than the drive file, with the same size, is current: the copy pass leaves it.
    // (The re-check may still pick it among the stalest, find it differs from its fingerprint and
    // put the drive's text back; which copies are stalest depends on the clock's seconds.)
    QByteArray other = poems;
    other[0] = other[0] == 'x' ? 'y' : 'x';
    writeFile(copyOf(u"poems.md"_s), other);
    setTime(copyOf(u"poems.md"_s), p + 200);
    bool rechecked = false;
    env.beforeRecheck = [&](const QString& rel) { rechecked = rechecked || rel == u"poems.md"_s; };
    r = run();
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(r.repaired, rechecked ? 1 : 0);
    EXPECT_EQ(readFile(copyOf(u"poems.md"_s)), rechecked ? poems : other);
}

TEST_F(BackupTest, DamagedCopyIsFoundByTheRecheckAndRepaired) {
    run();
    const QString copy = copyOf(u"novel.md"_s);
    const int64_t t = timeOf(copy);
    QByteArray damaged = readFile(copy);
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] ^ 0x20;
    writeFile(copy, damaged);
    setTime(copy, t);

    // Among the 20 stalest once its entry is the least recently proven.
    BackupManifest m = manifest();
    m.entries[u"novel.md"_s].verified = 0;
    m.save();
    BackupResult r = run();
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(r.repaired, 1);
    EXPECT_EQ(r.bytes, QFileInfo(drive.path(u"novel.md"_s)).size());
    EXPECT_TRUE(r.summary().endsWith(u"  Put back 1 damaged or missing copy."_s));
    EXPECT_EQ(readFile(copy), drive.read(u"novel.md"_s));

    // A deep check finds damage anywhere; a missing copy is simply copied again.
    QFile::remove(copyOf(u"poems.md"_s));
    writeFile(copyOf(u"journal.txt"_s),
              QByteArray(QFileInfo(copyOf(u"journal.txt"_s)).size(), 'z'));
    setTime(copyOf(u"journal.txt"_s), timeOf(drive.path(u"journal.txt"_s)));
    r = run(true);
    EXPECT_EQ(r.copied, 1);
    EXPECT_EQ(r.repaired, 1);
    EXPECT_EQ(readFile(copyOf(u"poems.md"_s)), drive.read(u"poems.md"_s));
    EXPECT_EQ(readFile(copyOf(u"journal.txt"_s)), drive.read(u"journal.txt"_s));
    EXPECT_TRUE(r.failed.isEmpty());
}

TEST_F(BackupTest, DeepRecheckOfManyCopiesRepairsEachDamagedOneInItsPlace) {
    // Enough copies for several rounds of parallel re-checks; damage at the rounds' edges.
    for (int i = 0; i < 600; i++)
        writeFile(drive.path(u"bulk/scene-%1.md"_s.arg(i, 3, 10, QChar(u'0'))),
                  QByteArray::number(i).repeated(20));
    run();
    const QStringList rels = manifest().entries.keys();
    const QStringList damaged = {rels[0], rels[255], rels[256], rels[511], rels[512], rels.last()};
    for (const QString& rel : damaged) {
        const int64_t t = timeOf(copyOf(rel));
        QByteArray bytes = readFile(copyOf(rel));
        bytes[0] = bytes[0] ^ 0x01;
        writeFile(copyOf(rel), bytes);
        setTime(copyOf(rel), t);
    }
    QStringList hooked;
    env.beforeRecheck = [&](const QString& rel) { hooked.append(rel); };
    const BackupResult r = run(true);
    EXPECT_EQ(r.repaired, damaged.size());
    EXPECT_EQ(r.verified, rels.size() - damaged.size());
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(hooked, rels); // each once, in the manifest's order
    for (const QString& rel : damaged)
        EXPECT_EQ(readFile(copyOf(rel)), drive.read(rel)) << qPrintable(rel);
}

TEST_F(BackupTest, FileGoneFromDriveAndCopyIsLoggedAndDropped) {
    run();
    drive.remove(u"poems.md"_s); // gone from both
    QFile::remove(copyOf(u"poems.md"_s));
    drive.remove(u"journal.txt"_s); // gone from the drive only: its copy stays

    const BackupResult r = run(true);
    EXPECT_EQ(r.failed, QStringList{u"poems.md (no longer in the folder, and not on the drive)"_s});
    const BackupManifest m = manifest();
    EXPECT_FALSE(m.entries.contains(u"poems.md"_s));
    EXPECT_TRUE(m.entries.contains(u"journal.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(copyOf(u"journal.txt"_s)));
    const QByteArray log = readFile(target() + u"/.penvale-backup-lost.txt"_s);
    EXPECT_TRUE(log.endsWith("\tpoems.md\n"));
    EXPECT_EQ(log.count('\n'), 1);

    // Reported once: the entry is gone, so the next deep check is clean.
    EXPECT_TRUE(run(true).failed.isEmpty());
}

TEST_F(BackupTest, UnreadableDriveFileIsReportedAndTheRunGoesOn) {
    run();
    drive.write(u"novel.md"_s, drive.read(u"novel.md"_s) + "changed\n");
    drive.write(u"new.md"_s, "a new scene\n");
    const QString unreadable = drive.path(u"novel.md"_s);
    env.failRead = [unreadable](const QString& path) { return path == unreadable; };

    const QByteArray before = readFile(copyOf(u"novel.md"_s));
    const BackupResult r = run();
    EXPECT_EQ(r.failed, QStringList{u"novel.md (could not read it on the drive)"_s});
    EXPECT_EQ(r.copied, 1); // new.md
    EXPECT_EQ(readFile(copyOf(u"new.md"_s)), "a new scene\n");
    EXPECT_EQ(readFile(copyOf(u"novel.md"_s)), before);
    EXPECT_NE(manifest().entries[u"novel.md"_s].size, QFileInfo(unreadable).size());
    // Reported again on every run until it can be read.
    EXPECT_EQ(run().failed.size(), 1);

    // A folder that cannot be listed is reported the same way.
    const QString folder = drive.path(u".pvv"_s);
    env.failRead = [folder](const QString& path) { return path == folder; };
    EXPECT_TRUE(run().failed.contains(u".pvv (could not read it on the drive)"_s));
}

TEST_F(BackupTest, RunsThatCannotStart) {
    BackupResult r = Backup::run(volume(), QString(), false, env);
    EXPECT_EQ(r.summary(), u"Backup failed: no folder chosen"_s);
    EXPECT_TRUE(QDir(dest.path()).isEmpty());

    r = Backup::run({dest.path() + u"/no-such-drive"_s, u"Deck"_s, false}, dest.path(), false, env);
    EXPECT_EQ(r.error, u"cannot read the drive"_s);
    EXPECT_EQ(r.copied + r.skipped + r.verified + r.repaired, 0);
    EXPECT_FALSE(QFileInfo::exists(target() + u"/.penvale-backup"_s));
    EXPECT_EQ(r.warning, std::nullopt);

    writeFile(dest.path() + u"/file"_s, "x");
    r = Backup::run(volume(), dest.path() + u"/file"_s, false, env);
    EXPECT_EQ(r.error, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
}

TEST_F(BackupTest, DestinationOnTheDriveIsNotCopiedIntoItself) {
    const QString onDrive = drive.path(u"Backups"_s);
    const qsizetype count = eligible().size();
    EXPECT_EQ(Backup::run(volume(), onDrive, false, env).copied, count);
    const BackupResult again = Backup::run(volume(), onDrive, false, env);
    EXPECT_EQ(again.copied, 0);
    EXPECT_EQ(again.skipped, count);
    EXPECT_FALSE(QFileInfo::exists(Backup::backupFolder(volume(), onDrive) + u"/Backups"_s));
}
