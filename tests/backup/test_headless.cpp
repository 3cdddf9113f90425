// "--backup-run" and "--backup-check" through the real executable: every printed line, the
// exit statuses, "--verify" anywhere, and the cloud-folder reports.
#include "BackupFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// One finished run of the executable. `lines` holds at least one element even when nothing was
// printed, since splitting an empty string yields one empty string, so `first()` and `last()` can
// be called on it without a size check.
struct Outcome {
    QStringList lines;
    int status = -1;
};

// The headless modes see a home folder of their own and find processes by name.
class HeadlessTest : public BackupTest {
protected:
    // Runs the real executable to its end and returns its standard output and exit status;
    // standard error is not looked at. HOME points at the fixture's computer, so folders made with
    // `computer.folder()` count as the user's own. The checks are EXPECTs because an ASSERT cannot
    // be used in a function that returns a value.
    Outcome flasher(const QStringList& arguments, const QString& folder = QString()) const {
        QProcess process;
        // Without a folder the process inherits the test's own working directory, which matters as
        // soon as an operand is a relative path.
        if (!folder.isEmpty()) process.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, computer.home());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PV_FLASHER), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(out.endsWith(u'\n'));
        // Only the final line break goes, so "a\nb\n" becomes two lines and not three. The exact
        // line counts and the calls to `last()` in the tests rest on this.
        out.chop(1);
        return {out.split(u'\n'), process.exitCode()};
    }

    // A process named like a sync client's, for as long as the test runs.
    void startClient(const QString& name) {
        // The file name of the program is what gives the process its name, so a copy of `sleep`
        // called "dropbox" passes for the client. The copy keeps its executable permission. Call
        // this once per test: there is a single `client`, and a QProcess that is running cannot be
        // started again.
        const QString program = tools.filePath(name);
        ASSERT_TRUE(QFile::copy(u"/bin/sleep"_s, program));
        client.start(program, {u"60"_s});
        ASSERT_TRUE(client.waitForStarted());
    }

    // Runs even when an ASSERT left the test early. Waiting after the kill makes sure the process
    // is gone before its QProcess and the folder holding its program are destroyed; in a test that
    // started no client both calls do nothing.
    ~HeadlessTest() override {
        client.kill();
        client.waitForFinished();
    }

    // The executable is given a path and no volume name, so the backup folder is called after the
    // last part of that path.
    QString driveName() const { return QFileInfo(drive.root()).fileName(); }

    // Declared before `client`, so it is destroyed after it: the folder with the program outlives
    // the process.
    QTemporaryDir tools;
    QProcess client;
};

const QString notRunning =
    u"Dropbox is not running on this computer, so the copies are sitting in "
    u"its folder rather than going anywhere. Open Dropbox and they will upload."_s;
const QString uploadNote =
    u"The copies reach Dropbox's folder and Dropbox uploads them. Linux does not "
    u"report whether that succeeded, so check Dropbox itself if it matters."_s;

} // namespace

TEST_F(HeadlessTest, FirstAndIncrementalRun) {
    const QString into = dest.path() + u"/Penvale/"_s + driveName();
    const qsizetype count = eligible().size();
    Outcome o = flasher({u"--backup-run"_s, drive.root(), dest.path()});
    ASSERT_EQ(o.lines.size(), 2) << qPrintable(o.lines.join(u'\n'));
    // The text inside the parentheses is not compared; the start and the end of the line are.
    EXPECT_TRUE(o.lines[0].startsWith(u"Copied %1 files ("_s.arg(count)));
    EXPECT_TRUE(o.lines[0].endsWith(u"), each one verified."_s));
    EXPECT_EQ(o.lines[1], u"into: "_s + into);
    EXPECT_EQ(o.status, 0);

    // Nothing changed since the first run, so no file is copied. An ordinary run still re-checks
    // 20 copies, while the run with "--verify" below re-checks all of them.
    o = flasher({u"--backup-run"_s, drive.root(), dest.path()});
    EXPECT_EQ(
        o.lines,
        (QStringList{
            u"Already up to date (%1 files checked).  Re-checked 20, all intact."_s.arg(count),
            u"into: "_s + into}));
    EXPECT_EQ(o.status, 0);

    // "--verify" anywhere on the line re-checks every copy; a trailing slash on the drive and
    // the destination changes neither the name nor the folder, but shows in the printed path.
    o = flasher({u"--verify"_s, u"--backup-run"_s, drive.root() + u"/"_s, dest.path() + u"/"_s});
    EXPECT_EQ(
        o.lines,
        (QStringList{
            u"Already up to date (%1 files checked).  Re-checked %1, all intact."_s.arg(count),
            u"into: "_s + dest.path() + u"//Penvale/"_s + driveName()}));
}

TEST_F(HeadlessTest, UnverifiedFilesFailTheRun) {
    // This run puts both files on the list of copies; without it their absence later would go
    // unnoticed.
    flasher({u"--backup-run"_s, drive.root(), dest.path()});
    const QString into = dest.path() + u"/Penvale/"_s + driveName();
    // Each file goes from both sides, so there is no original left from which the copy could be
    // made again.
    for (const QString& rel : {u"journal.txt"_s, u"poems.md"_s}) {
        drive.remove(rel);
        QFile::remove(into + u'/' + rel);
    }
    // "--verify" brings every listed copy into the re-check, so the result does not hang on which
    // 20 an ordinary run would pick.
    const Outcome o = flasher({u"--backup-run"_s, drive.root(), dest.path(), u"--verify"_s});
    ASSERT_EQ(o.lines.size(), 4) << qPrintable(o.lines.join(u'\n'));
    EXPECT_EQ(o.lines[1],
              u"  UNVERIFIED: journal.txt (no longer in the folder, and not on the drive)"_s);
    EXPECT_EQ(o.lines[2],
              u"  UNVERIFIED: poems.md (no longer in the folder, and not on the drive)"_s);
    EXPECT_EQ(o.lines[3], u"into: "_s + into);
    // One unproven file is enough for status 1, although the run itself went through to its end.
    EXPECT_EQ(o.status, 1);
}

TEST_F(HeadlessTest, ErrorsAndOperandsTakenAsTheyStand) {
    // "--verify" right after "--backup-run" is the volume operand, and deep verification is on.
    Outcome o = flasher({u"--backup-run"_s, u"--verify"_s, dest.path()});
    // "--verify" is read as a relative path to a folder that does not exist. The "into:" line is
    // printed for a failed run too, naming a folder that was not made.
    EXPECT_EQ(o.lines, (QStringList{u"Backup failed: cannot read the drive"_s,
                                    u"into: "_s + dest.path() + u"/Penvale/--verify"_s}));
    EXPECT_EQ(o.status, 1);

    // Nothing is made in the destination for a drive that cannot be read.
    EXPECT_TRUE(QDir(dest.path()).isEmpty());

    // The null string arrives as an empty operand, not a missing one, so this is a failed run with
    // status 1 and not the usage with status 2.
    o = flasher({u"--backup-run"_s, drive.root(), QString()});
    EXPECT_EQ(o.lines, (QStringList{u"Backup failed: no folder chosen"_s,
                                    u"into: /Penvale/"_s + driveName()}));
    EXPECT_EQ(o.status, 1);

    // A blank volume name backs up into "Writing stick".
    const QString blank = dest.path() + u"/   "_s;
    ASSERT_TRUE(QDir().rename(drive.root(), blank));
    // The drive now lies inside `dest`, so the copies need a destination of their own.
    QTemporaryDir into;
    o = flasher({u"--backup-run"_s, blank, into.path()});
    // Moved back before anything is checked, so that the fixture finds its drive in the usual
    // place whatever the checks say.
    QDir().rename(blank, drive.root());
    EXPECT_EQ(o.lines.last(), u"into: "_s + into.path() + u"/Penvale/Writing stick"_s);
    EXPECT_TRUE(QFileInfo::exists(into.path() + u"/Penvale/Writing stick/novel.md"_s));
    EXPECT_EQ(o.status, 0);
}

// Starts the process directly because `flasher` expects printed lines on standard output, and here
// that must stay empty while the usage goes to standard error. In the second case "--verify" is no
// operand; "stray" is the one too many, even though it stands first.
TEST_F(HeadlessTest, AnOperandTooManyIsTheUsageNotARun) {
    for (const QStringList& args :
         {QStringList{u"--backup-run"_s, drive.root(), dest.path(), u"extra"_s},
          QStringList{u"stray"_s, u"--backup-run"_s, drive.root(), dest.path(), u"--verify"_s},
          QStringList{u"--backup-check"_s, dest.path(), u"extra"_s}}) {
        QProcess process;
        process.start(QStringLiteral(PV_FLASHER), args);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 2) << qPrintable(args.join(u' '));
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(process.readAllStandardError().contains("--backup-run VOLUME FOLDER"));
    }
    EXPECT_FALSE(QFileInfo::exists(dest.path() + u"/Penvale"_s));
}

TEST_F(HeadlessTest, SyncClientWarningAndNote) {
    const QString dropbox = computer.folder(u"Dropbox"_s);
    // This run has to come before `startClient`: the same folder gives the warning without a
    // client process and the note with one.
    Outcome o = flasher({u"--backup-run"_s, drive.root(), dropbox});
    ASSERT_EQ(o.lines.size(), 3) << qPrintable(o.lines.join(u'\n'));
    EXPECT_EQ(o.lines[1], u"  WARNING: "_s + notRunning);
    EXPECT_EQ(o.status, 0); // a warning alone is no failure

    startClient(u"dropbox"_s);
    o = flasher({u"--backup-run"_s, drive.root(), dropbox});
    ASSERT_EQ(o.lines.size(), 3) << qPrintable(o.lines.join(u'\n'));
    EXPECT_EQ(o.lines[1], u"  NOTE: "_s + uploadNote);
    EXPECT_EQ(o.lines[2], u"into: "_s + dropbox + u"/Penvale/"_s + driveName());
    EXPECT_EQ(o.status, 0);
}

TEST_F(HeadlessTest, DestinationCheck) {
    // OneDrive here, Dropbox in the test above: ctest runs the two side by side, and the
    // clients they start are real processes.
    const QString oneDrive = computer.folder(u"OneDrive/Backups"_s);
    Outcome o = flasher({u"--backup-check"_s, oneDrive});
    EXPECT_EQ(
        o.lines,
        (QStringList{
            u"folder:  "_s + oneDrive, u"service: (none, or its client is not running)"_s,
            u"warning: OneDrive is not running on this computer, so the copies are sitting in its folder rather than going anywhere. Open OneDrive and they will upload."_s}));
    EXPECT_EQ(o.status, 0);

    // A folder in the same home that belongs to no service: the service line reads as it did for
    // OneDrive without its client, so the warning line is what tells the two apart.
    const QString plain = computer.folder(u"Backups"_s);
    o = flasher({u"--backup-check"_s, plain});
    EXPECT_EQ(o.lines, (QStringList{u"folder:  "_s + plain,
                                    u"service: (none, or its client is not running)"_s,
                                    u"warning: (none)"_s}));

    // A folder that is not there says so, not that all is well.
    const QString missing = computer.home() + u"/No such folder"_s;
    o = flasher({u"--backup-check"_s, missing});
    EXPECT_EQ(o.lines, (QStringList{u"folder:  "_s + missing,
                                    u"service: (none, or its client is not running)"_s,
                                    u"warning: There is no folder here yet; a backup run "
                                    u"makes it."_s}));

    // The path iCloud Drive uses on a Mac gets neither a service nor a warning here.
    const QString icloud = computer.folder(u"Library/Mobile Documents/com~apple~CloudDocs/P"_s);
    o = flasher({u"--backup-check"_s, icloud});
    EXPECT_EQ(o.lines[1], u"service: (none, or its client is not running)"_s);
    EXPECT_EQ(o.lines[2], u"warning: (none)"_s);

    startClient(u"onedrive"_s);
    // The repeated "--backup-check" is not counted as a second operand, unlike "extra" in the
    // usage test. With the client running the service is named and the warning goes.
    o = flasher({u"--backup-check"_s, oneDrive, u"--backup-check"_s});
    EXPECT_EQ(o.lines, (QStringList{u"folder:  "_s + oneDrive, u"service: OneDrive"_s,
                                    u"warning: (none)"_s}));
    EXPECT_EQ(o.status, 0);
}

TEST_F(HeadlessTest, TheDriveIsNamedByItsResolvedPath) {
    // ".", a trailing slash or ".." never name the folder "." or "..": it is the drive's own name.
    const QString into = dest.path() + u"/Penvale/"_s + driveName();
    // Has to exist before the loop, as two of the cases use it as their working directory.
    drive.makeFolder(u"inner"_s);
    // Each `volume` is resolved from `folder` and ends at the drive's root: from "inner", ".." is
    // the root, and "../inner/.." goes up, down and up again to the same place.
    const struct {
        QString volume;
        QString folder;
    } cases[] = {
        {u"."_s, drive.root()},
        {u"./"_s, drive.root()},
        {u".."_s, drive.path(u"inner"_s)},
        {u"../inner/.."_s, drive.path(u"inner"_s)},
    };
    for (const auto& c : cases) {
        const Outcome o = flasher({u"--backup-run"_s, c.volume, dest.path()}, c.folder);
        EXPECT_EQ(o.lines.last(), u"into: "_s + into) << qPrintable(c.volume);
        EXPECT_EQ(o.status, 0) << qPrintable(o.lines.join(u'\n'));
    }
    // All four runs shared one destination, so a single entry shows that no spelling of the path
    // made a second folder.
    EXPECT_EQ(QDir(dest.path() + u"/Penvale"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{driveName()});
}

TEST_F(HeadlessTest, AFolderThatIsNoDriveIsNotBackedUp) {
    QTemporaryDir empty;
    const Outcome o = flasher({u"--backup-run"_s, empty.path(), dest.path()});
    EXPECT_EQ(o.lines.first(), u"Backup failed: the folder is not a Penvale drive"_s);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(QDir(dest.path()).isEmpty());
}

TEST_F(HeadlessTest, PutsABackupBackOntoADrive) {
    const Outcome first = flasher({u"--backup-run"_s, drive.root(), dest.path()});
    ASSERT_EQ(first.status, 0);
    const QString folder = dest.path() + u"/Penvale/"_s + driveName();
    TestDrive fresh;
    fresh.makeSample({u"--fresh"_s});

    // The operands are the drive's own folder within the backup, not the destination above it, and
    // then the drive to write to.
    const Outcome put = flasher({u"--backup-restore"_s, folder, fresh.root()});
    EXPECT_EQ(put.status, 0);
    EXPECT_TRUE(put.lines.first().startsWith(u"Put back "_s)) << put.lines.first().toStdString();
    EXPECT_EQ(put.lines.last(), u"onto: "_s + fresh.root());

    // A second restore with nothing to do shows that the first one left the drive matching the
    // backup.
    const Outcome again = flasher({u"--backup-restore"_s, folder, fresh.root()});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.lines.first(), u"Nothing needed putting back."_s);

    QProcess extra;
    extra.start(QStringLiteral(PV_FLASHER), {u"--backup-restore"_s, folder, fresh.root(), u"x"_s});
    ASSERT_TRUE(extra.waitForFinished(60000));
    EXPECT_EQ(extra.exitCode(), 2) << "an extra operand is an error";

    QTemporaryDir empty;
    const Outcome none = flasher({u"--backup-restore"_s, empty.path(), fresh.root()});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.lines.first(),
              u"Nothing was put back: "_s + empty.path() + u" holds no backup of a drive."_s);
}
