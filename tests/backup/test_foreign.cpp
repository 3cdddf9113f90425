// Drives and backup folders prepared by someone careless or hostile: manifest paths that lead
// out, links and FIFOs in the backup folder and on the drive, a lost or damaged manifest, an
// empty mount point, names the manifest cannot hold, leftovers of an interrupted run. Each
// asserts what is on disk afterwards; runs that could hang are guarded by an alarm.
#include "BackupFixture.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Ends the test process if a run blocks (on a FIFO, say) instead of returning at once.
class HangGuard {
public:
    HangGuard() { ::alarm(30); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

void makeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << qPrintable(path);
}

bool isFifo(const QString& path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

const QByteArray SHA(64, 'a');

QByteArray line(const QByteArray& rel) {
    return SHA + "\t6\t1\t0\t" + rel + "\n";
}

} // namespace

TEST_F(BackupTest, ManifestPathsThatLeadOutAreDroppedAndReportedOnce) {
    run();
    // Beside the backup folder and elsewhere: what a ".." or absolute path would reach.
    QTemporaryDir outside;
    writeFile(outside.filePath(u"victim"_s), "keep me");
    writeFile(dest.path() + u"/Penvale/victim"_s, "keep me");
    const QByteArray plantedDriveKey = drive.read(u".pv/drive.key"_s);

    QByteArray text = readFile(manifest().path());
    text += line("../victim") + line(QFile::encodeName(outside.filePath(u"victim"_s))) +
            line("chapters/../../victim") + line("./novel.md") + line("a//b") + line("") +
            line(".pv/drive.key"); // a path the backup never copies, named by hand
    writeFile(manifest().path(), text);
    const qsizetype entries = manifest().entries.size();

    const BackupResult r = run(true);
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
    EXPECT_EQ(r.notes,
              QStringList{u"The list of copies held 7 entries that named no file inside "
                          u"the drive and its backup; they were dropped from the list."_s});
    EXPECT_EQ(readFile(outside.filePath(u"victim"_s)), "keep me");
    EXPECT_EQ(readFile(dest.path() + u"/Penvale/victim"_s), "keep me");
    EXPECT_FALSE(QFileInfo::exists(copyOf(u".pv/drive.key"_s)));
    EXPECT_EQ(drive.read(u".pv/drive.key"_s), plantedDriveKey);
    EXPECT_EQ(manifest().entries.size(), entries - 1); // the excluded path is gone too
    EXPECT_FALSE(manifest().entries.contains(u".pv/drive.key"_s));
    EXPECT_FALSE(QFileInfo::exists(target() + u"/.penvale-backup-lost.txt"_s));

    // Said once: the saved manifest no longer holds them.
    EXPECT_TRUE(run(true).notes.isEmpty());
}

TEST_F(BackupTest, LinksInsideTheBackupFolderAreNeverFollowed) {
    run();
    QTemporaryDir outside;
    const QString away = outside.path();
    writeFile(away + u"/novel.md"_s, "not the backup's");
    writeFile(away + u"/log"_s, "someone's log\n");

    // A copy replaced by a link, a folder of copies replaced by a link, and the lost-files log
    // as a link.
    QFile::remove(copyOf(u"novel.md"_s));
    ASSERT_TRUE(QFile::link(away + u"/novel.md"_s, copyOf(u"novel.md"_s)));
    ASSERT_TRUE(QDir(copyOf(u".pvv"_s)).removeRecursively());
    ASSERT_TRUE(QFile::link(away, copyOf(u".pvv"_s)));
    ASSERT_TRUE(QFile::link(away + u"/log"_s, target() + u"/.penvale-backup-lost.txt"_s));
    drive.remove(u"poems.md"_s); // gone from both: logged as lost
    QFile::remove(copyOf(u"poems.md"_s));

    const BackupResult r = run(true);
    const QStringList before = QDir(away).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(before, (QStringList{u"log"_s, u"novel.md"_s}));
    EXPECT_EQ(readFile(away + u"/novel.md"_s), "not the backup's");
    EXPECT_EQ(readFile(away + u"/log"_s), "someone's log\n");
    // The link at the copy's own place was replaced by a proven copy.
    EXPECT_FALSE(QFileInfo(copyOf(u"novel.md"_s)).isSymLink());
    EXPECT_EQ(readFile(copyOf(u"novel.md"_s)), drive.read(u"novel.md"_s));
    // Nothing could be written through the linked folder: each of its files says so.
    EXPECT_TRUE(r.failed.contains(u"poems.md (no longer in the folder, and not on the drive)"_s));
    const QString pvvFailure = u".pvv/novel.md/history.log (could not write the copy: "_s;
    EXPECT_TRUE(std::any_of(r.failed.begin(), r.failed.end(), [&](const QString& f) {
        return f.startsWith(pvvFailure);
    })) << qPrintable(r.failed.join(u'\n'));
}

TEST_F(BackupTest, ADestinationThatIsItselfALinkWorks) {
    // The person chose the link; the folders below it are the backup's own.
    QTemporaryDir elsewhere;
    const QString chosen = dest.path() + u"/chosen"_s;
    ASSERT_TRUE(QFile::link(elsewhere.path(), chosen));
    const BackupResult r = Backup::run(volume(), chosen, false, env);
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
    EXPECT_EQ(r.copied, eligible().size());
    const QString folder = elsewhere.path() + u"/Penvale/Deck/"_s;
    EXPECT_EQ(readFile(folder + u"novel.md"_s), drive.read(u"novel.md"_s));
    EXPECT_TRUE(QFileInfo::exists(folder + BackupManifest::fileName));
}

TEST_F(BackupTest, FifosAnywhereReturnAtOnce) {
    run();
    const HangGuard guard;
    // On the drive: a FIFO among the files, and one where a recorded file was.
    makeFifo(drive.path(u"chapters/pipe"_s));
    drive.remove(u"journal.txt"_s);
    makeFifo(drive.path(u"journal.txt"_s));
    QFile::remove(copyOf(u"journal.txt"_s));
    // In the backup: at a copy's place, at the lost-files log, and at the manifest.
    const QByteArray oldManifest = readFile(manifest().path());
    QFile::remove(copyOf(u"poems.md"_s));
    makeFifo(copyOf(u"poems.md"_s));
    makeFifo(target() + u"/.penvale-backup-lost.txt"_s);
    QFile::remove(manifest().path());
    makeFifo(manifest().path());

    const BackupResult r = run(true);
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
    EXPECT_TRUE(r.notes.contains(u"Passed over 2 links, special files or other disks on the "
                                 u"drive: only its own files are backed up."_s))
        << qPrintable(r.notes.join(u'\n'));
    EXPECT_TRUE(r.notes.contains(u"The list of copies could not be read, so it was kept aside as "
                                 u".penvale-backup.damaged and a new one was started."_s));
    EXPECT_TRUE(isFifo(target() + u"/.penvale-backup.damaged"_s));
    EXPECT_TRUE(isFifo(target() + u"/.penvale-backup-lost.txt"_s));
    // The FIFO at a copy's place became the proven copy; the journal is not on the drive as a
    // file, so nothing of it is copied; a new manifest lists what is there.
    EXPECT_EQ(readFile(copyOf(u"poems.md"_s)), drive.read(u"poems.md"_s));
    EXPECT_FALSE(QFileInfo::exists(copyOf(u"chapters/pipe"_s)));
    EXPECT_TRUE(readFile(manifest().path()).startsWith(BackupManifest::header.toUtf8()));
    EXPECT_NE(readFile(manifest().path()), oldManifest);
    EXPECT_TRUE(manifest().entries.contains(u"novel.md"_s));
}

TEST_F(BackupTest, ALostManifestIsRebuiltAndEveryCopyProvenAgain) {
    run();
    const qsizetype count = eligible().size();
    QFile::remove(manifest().path());
    damage(copyOf(u"novel.md"_s));

    const BackupResult r = run();
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(r.repaired, 1);
    EXPECT_EQ(r.verified, count - 1);
    EXPECT_EQ(r.skipped, count - 1);
    EXPECT_EQ(readFile(copyOf(u"novel.md"_s)), drive.read(u"novel.md"_s));
    EXPECT_EQ(manifest().entries.keys(), eligible());
    for (const BackupEntry& e : manifest().entries)
        EXPECT_EQ(e.sha, Platform::fileSha256(drive.path(e.rel))) << qPrintable(e.rel);

    // From now on re-checks find damage again.
    damage(copyOf(u"poems.md"_s));
    EXPECT_EQ(run(true).repaired, 1);
}

TEST_F(BackupTest, ADamagedManifestIsKeptAsideOnce) {
    run();
    const qsizetype count = eligible().size();
    const QByteArray notUtf8 = BackupManifest::header.toUtf8() + "\n" + line("bad \xff name");
    writeFile(manifest().path(), notUtf8);
    BackupResult r = run();
    EXPECT_EQ(r.notes, QStringList{u"The list of copies could not be read, so it was kept aside "
                                   u"as .penvale-backup.damaged and a new one was started."_s});
    EXPECT_EQ(readFile(target() + u"/.penvale-backup.damaged"_s), notUtf8);
    EXPECT_EQ(manifest().entries.size(), count);
    EXPECT_TRUE(run().notes.isEmpty());

    // Too large to be ours: set aside unread, beside the first without replacing it.
    {
        QFile big(manifest().path());
        ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(big.resize(BackupManifest::sizeLimit + 1));
    }
    EXPECT_TRUE(BackupManifest(target()).damaged());
    r = run();
    EXPECT_EQ(r.notes.size(), 1);
    EXPECT_TRUE(r.notes[0].contains(u".penvale-backup.damaged.2"_s)) << qPrintable(r.notes[0]);
    EXPECT_EQ(readFile(target() + u"/.penvale-backup.damaged"_s), notUtf8);
    EXPECT_EQ(QFileInfo(target() + u"/.penvale-backup.damaged.2"_s).size(),
              BackupManifest::sizeLimit + 1);
    EXPECT_EQ(manifest().entries.size(), count);
}

TEST_F(BackupTest, AnEmptyMountPointIsNotADriveThatLostEverything) {
    run();
    const QByteArray before = readFile(manifest().path());
    QTemporaryDir empty; // the stick is not plugged in: only its mount point is there
    const PvVolume gone{empty.path(), name, true};
    const BackupResult r = Backup::run(gone, dest.path(), true, env);
    EXPECT_EQ(r.summary(), u"Backup failed: the folder is not a Penvale drive"_s);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(readFile(manifest().path()), before);
    EXPECT_FALSE(QFileInfo::exists(target() + u"/.penvale-backup-lost.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(copyOf(u"novel.md"_s)));

    // A drive that is only "not set up yet" still backs up.
    TestDrive fresh;
    fresh.write(u"fonts/a.ttf"_s, "f");
    fresh.write(u"Welcome to Penvale.md"_s, "hello");
    EXPECT_EQ(Backup::run({fresh.root(), u"Fresh"_s, false}, dest.path(), false, env).copied, 2);
}

TEST_F(BackupTest, NamesTheManifestCannotHoldAreReportedReadablyOncePerRun) {
    const QByteArray root = QFile::encodeName(drive.root());
    const QByteArray undecodable = root + "/caf\xe9.md";
    ASSERT_EQ(::close(::open(undecodable.constData(), O_WRONLY | O_CREAT, 0644)), 0);
    const auto removeIt = qScopeGuard([&] { ::unlink(undecodable.constData()); });
    drive.write(u"two\nlines.md"_s, "x");
    drive.write(u"tab\there.md"_s, "a tab the manifest holds");

    int copied = 0;
    for (int i = 0; i < 2; i++) {
        const BackupResult r = run();
        copied += r.copied;
        EXPECT_EQ(r.failed,
                  (QStringList{
                      u"caf\\xe9.md (its name is not valid UTF-8, which the list of copies cannot "
                      u"hold)"_s,
                      u"two\\nlines.md (its name holds a line break, which the list of copies "
                      u"cannot hold)"_s}));
    }
    EXPECT_EQ(readFile(copyOf(u"tab\there.md"_s)), "a tab the manifest holds");
    EXPECT_TRUE(manifest().entries.contains(u"tab\there.md"_s));
    EXPECT_EQ(manifest().entries.size(), copied); // the other two are the only ones left out
    EXPECT_FALSE(manifest().entries.contains(u"two\nlines.md"_s));
}

TEST_F(BackupTest, TheDrivesOwnFolderIsNeverWalked) {
    // As a 0700 .pv of another user reads; the hook stands in, since root reads everything.
    const QString pv = drive.path(u".pv"_s);
    env.failRead = [pv](const QString& path) { return path == pv; };
    const BackupResult r = run();
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
    EXPECT_EQ(r.copied, eligible().size());
}

TEST_F(BackupTest, LeftoversOfAnInterruptedRunAreRemoved) {
    run();
    // A run that ended marked the folder tidy: what appears now is not searched for.
    const QString stray = copyOf(u".~stray.md.Xy12Zz.tmp"_s);
    writeFile(stray, "not from a run of ours");
    run();
    EXPECT_TRUE(QFileInfo::exists(stray));
    // The next run takes the mark away at its start, and dies half-way through its copies.
    ASSERT_TRUE(QFile::remove(target() + u"/.penvale-backup.tidy"_s));
    const QStringList ours = {copyOf(u".~novel.md.Ab12Cd.tmp"_s),
                              copyOf(u".pvv/novel.md/.~history.log.zz99ZZ.tmp"_s),
                              target() + u"/.penvale-backup.Q1w2E3"_s};
    for (const QString& path : ours) writeFile(path, "half a copy");
    // Not ours: a drive file that happens to look like one, and other names.
    drive.write(u".~draft.AAAAAA.tmp"_s, "the writer's own file");
    const QStringList others = {copyOf(u".~notes.tmp"_s), copyOf(u"keep.Ab12Cd.tmp"_s),
                                target() + u"/.penvale-backup.damaged"_s};
    for (const QString& path : others) writeFile(path, "someone's");

    const BackupResult r = run();
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
    for (const QString& path : ours + QStringList{stray})
        EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
    EXPECT_TRUE(QFileInfo::exists(target() + u"/.penvale-backup.tidy"_s));
    for (const QString& path : others) EXPECT_EQ(readFile(path), "someone's") << qPrintable(path);
    EXPECT_EQ(readFile(copyOf(u".~draft.AAAAAA.tmp"_s)), "the writer's own file");
    run();
    EXPECT_EQ(readFile(copyOf(u".~draft.AAAAAA.tmp"_s)), "the writer's own file");
}

TEST_F(BackupTest, ADriveGoingAwayIsOneSentence) {
    drive.write(u"more/a.md"_s, "a");
    drive.write(u"more/b.md"_s, "b");
    const QString moved = drive.root() + u"-pulled"_s;
    const auto putBack = qScopeGuard([&] { QDir().rename(moved, drive.root()); });
    // The stick is pulled at the first read: every later read fails, as on real hardware.
    env.failRead = [&](const QString&) {
        if (!QFileInfo::exists(moved)) QDir().rename(drive.root(), moved);
        return true;
    };
    const BackupResult r = run();
    EXPECT_EQ(r.failed, QStringList{u"The drive went away during the backup; the copies made "
                                    u"before that are proven."_s});
    EXPECT_EQ(r.copied, 0);
    EXPECT_FALSE(QFileInfo::exists(target() + u"/.penvale-backup-lost.txt"_s));
}

TEST_F(BackupTest, FailureLinesNameThePathOnTheDrive) {
    run();
    drive.write(u"chapters/one.md"_s, "changed on the drive");
    const QString unreadable = drive.path(u"chapters/one.md"_s);
    env.failRead = [unreadable](const QString& path) { return path == unreadable; };
    EXPECT_EQ(run().failed, QStringList{u"chapters/one.md (could not read it on the drive)"_s});
}
