// Failures brought about one at a time: the real executable runs a backup and a deep check with
// an LD_PRELOAD shim that makes its N-th I/O call on the drive or the backup folder fail, for
// every N the run has; then runs killed at random moments. Whatever happened, the drive is as it
// was, the run ended on its own, and the next clean run proves every copy with nothing left
// behind.
#include "BackupFixture.h"
#include "platform/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Every file below a folder, by path, with its content and time: a drive that must not change.
QMap<QString, std::pair<QByteArray, int64_t>> snapshot(const QString& root) {
    QMap<QString, std::pair<QByteArray, int64_t>> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), {readFile(path), timeOf(path)});
    }
    return files;
}

struct Ran {
    bool ended = false; // on its own, with an exit status of 0 or 1
    int status = -1;
    QStringList lines;
};

class FaultTest : public ::testing::Test {
protected:
    FaultTest() {
        drive.write(u"stats.db"_s, "the drive's statistics, never copied");
        drive.write(u"novel.md"_s, QByteArray(300'000, 'n'));
        drive.write(u"chapters/one.md"_s, "one");
        drive.write(u"chapters/two.md"_s, QByteArray(70'000, '2'));
        drive.write(u".pvv/novel.md/history.log"_s, "v1\n");
        drive.write(u"gone.md"_s, "soon gone from both sides");
    }

    // The headless run names the drive by its folder.
    QString folder() const {
        return dest.path() + u"/Penvale/"_s + QFileInfo(drive.root()).fileName();
    }

    // The executable on the drive, with the shim failing call failAt (0: none) and counting.
    Ran backUp(bool verify, long failAt = 0, long* calls = nullptr) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, computer.home());
        env.insert(u"LD_PRELOAD"_s, QStringLiteral(PV_FAULT_SHIM));
        // The drive, the backup folder and the lock folder (the runtime folder of these tests).
        env.insert(u"PV_FAULT_UNDER"_s, drive.root() + u':' + dest.path() + u':' +
                                            qEnvironmentVariable("XDG_RUNTIME_DIR"));
        env.insert(u"PV_FAULT_AT"_s, QString::number(failAt));
        const QString count = scratch.filePath(u"count"_s);
        env.insert(u"PV_FAULT_COUNT"_s, count);
        if (!trace.isEmpty()) env.insert(u"PV_FAULT_TRACE"_s, trace);
        process.setProcessEnvironment(env);
        QStringList args = {u"--backup-run"_s, drive.root(), dest.path()};
        if (verify) args << u"--verify"_s;
        process.start(QStringLiteral(PV_FLASHER), args);
        Ran ran;
        if (!process.waitForFinished(60'000)) {
            process.kill();
            process.waitForFinished();
            return ran;
        }
        ran.status = process.exitCode();
        ran.ended =
            process.exitStatus() == QProcess::NormalExit && (ran.status == 0 || ran.status == 1);
        ran.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
        if (calls) *calls = readFile(count).trimmed().toLong();
        return ran;
    }

    // The clean run after anything: every drive file has its copy, proven, and the manifest
    // names exactly those; no temporary is left. The only line it may report is gone.md's loss.
    void expectEveryCopyProven(const QString& after) const {
        const Ran ran = backUp(true);
        ASSERT_TRUE(ran.ended) << qPrintable(after);
        SCOPED_TRACE(ran.lines.join(u'\n').toStdString());
        for (const QString& line : ran.lines) {
            if (line.startsWith(u"  UNVERIFIED: "_s)) {
                EXPECT_EQ(line, u"  UNVERIFIED: gone.md (no longer in the folder, and not on the "
                                u"drive)"_s)
                    << qPrintable(after);
            }
        }
        const BackupManifest manifest(folder());
        QStringList expected = snapshot(drive.root()).keys();
        expected.removeAll(u"stats.db"_s);
        EXPECT_EQ(manifest.entries.keys(), expected) << qPrintable(after);
        for (const BackupEntry& entry : manifest.entries) {
            EXPECT_EQ(readFile(folder() + u'/' + entry.rel), drive.read(entry.rel))
                << qPrintable(entry.rel + u" after "_s + after);
            EXPECT_EQ(Platform::fileSha256(folder() + u'/' + entry.rel), entry.sha)
                << qPrintable(entry.rel + u" after "_s + after);
        }
        EXPECT_EQ(temporaries(folder()), QStringList()) << qPrintable(after);
        const QStringList top =
            QDir(folder()).entryList({u".penvale-backup.??????"_s}, QDir::Files | QDir::Hidden);
        EXPECT_EQ(top, QStringList()) << qPrintable(after);
    }

    // From a backup of the drive as made: one file changed, one new, one copy damaged, one
    // file gone from both sides, so that a run copies, repairs, records a loss and saves.
    void prepareTemplate() {
        ASSERT_TRUE(backUp(false).ended);
        drive.write(u"novel.md"_s, QByteArray(310'000, 'N'));
        setTime(drive.path(u"novel.md"_s), timeOf(folder() + u"/novel.md"_s) + 10);
        drive.write(u"poems/new.md"_s, "new");
        damage(folder() + u"/chapters/two.md"_s);
        drive.remove(u"gone.md"_s);
        QFile::remove(folder() + u"/gone.md"_s);
        ASSERT_EQ(QProcess::execute(u"cp"_s, {u"-a"_s, dest.path(), saved}), 0);
    }

    void restoreTemplate() const {
        QDir(dest.path()).removeRecursively();
        ASSERT_EQ(QProcess::execute(u"cp"_s, {u"-a"_s, saved, dest.path()}), 0);
    }

    FakeComputer computer;
    TestDrive drive;
    QTemporaryDir dest;
    QTemporaryDir scratch;
    QString saved = scratch.filePath(u"template"_s);
    QString trace; // where the shim writes each call it counts, when set
};

} // namespace

TEST_F(FaultTest, AFailureAtEachIoCallInTurnEndsCleanlyAndLosesNothing) {
    prepareTemplate();
    const auto drive0 = snapshot(drive.root());
    long total = 0;
    for (const bool verify : {false, true}) {
        long calls = 0;
        restoreTemplate();
        ASSERT_TRUE(backUp(verify, 0, &calls).ended);
        ASSERT_GT(calls, 20);
        for (long n = 1; n <= calls; n++) {
            const QString at = u"%1 failing call %2 of %3"_s.arg(verify ? u"--verify"_s : u"run"_s)
                                   .arg(n)
                                   .arg(calls);
            restoreTemplate();
            const Ran ran = backUp(verify, n);
            EXPECT_TRUE(ran.ended) << qPrintable(at);
            EXPECT_EQ(snapshot(drive.root()), drive0) << qPrintable(at);
            expectEveryCopyProven(at);
            if (HasFailure()) return;
        }
        std::printf("%s: a failure injected at each of its %ld I/O calls\n",
                    verify ? "--verify" : "backup", calls);
        total += calls;
    }
    RecordProperty("injection_points", int(total));
    std::printf("in all, %ld injection points\n", total);
}

TEST_F(FaultTest, RunsKilledAtRandomMomentsLoseNothing) {
    for (int i = 0; i < 120; i++)
        drive.write(u"bulk/part-%1/scene-%2.md"_s.arg(i % 6).arg(i),
                    QByteArray(20'000 + i * 500, char('a' + i % 26)));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(backUp(false).ended);
    const qint64 span = std::max<qint64>(clock.elapsed(), 50);
    auto* random = QRandomGenerator::global();
    const QStringList rels = snapshot(drive.root()).keys();
    for (int round = 0; round < 50; round++) {
        // Something to copy and something to repair in every run. Each new content has a size
        // of its own: a file rewritten within the second of its last copy at the same size
        // looks unchanged, by the rule of whole seconds.
        for (int k = 0; k < 8; k++) {
            const QString rel = rels[random->bounded(int(rels.size()))];
            if (rel == u"stats.db"_s || rel == u"gone.md"_s) continue;
            drive.write(rel, QByteArray(30'000 + round * 8 + k, char('A' + k)));
        }
        const QString victim = folder() + u'/' + rels[random->bounded(int(rels.size()))];
        if (QFileInfo::exists(victim)) damage(victim);
        const auto before = snapshot(drive.root());

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, computer.home());
        process.setProcessEnvironment(env);
        QStringList args = {u"--backup-run"_s, drive.root(), dest.path()};
        if (round % 3 == 2) args << u"--verify"_s;
        process.start(QStringLiteral(PV_FLASHER), args);
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(random->bounded(int(span + span / 4)));
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished();

        EXPECT_EQ(snapshot(drive.root()), before) << round;
        expectEveryCopyProven(u"kill %1"_s.arg(round));
        if (HasFailure()) return;
    }
}

TEST_F(FaultTest, ManyLossesInOneRunAreLoggedWithOneWriteAndOneFlush) {
    for (int i = 0; i < 200; i++) drive.write(u"many/lost-%1.md"_s.arg(i), "x");
    ASSERT_TRUE(backUp(false).ended);
    drive.remove(u"many"_s);
    QDir(folder() + u"/many"_s).removeRecursively();
    trace = scratch.filePath(u"trace"_s);
    const Ran ran = backUp(true);
    EXPECT_EQ(ran.status, 1);
    const QString log = folder() + u"/.penvale-backup-lost.txt"_s;
    EXPECT_EQ(readFile(log).count('\n'), 200);
    const QList<QByteArray> calls = readFile(trace).split('\n');
    const auto onLog = [&](const QByteArray& call) {
        return std::count(calls.begin(), calls.end(), call + ' ' + QFile::encodeName(log));
    };
    EXPECT_EQ(onLog("write"), 1);
    EXPECT_EQ(onLog("fdatasync"), 1);
}
