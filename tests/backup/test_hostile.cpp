// Backup folders and drives that others can write to, tried the way a hostile or unlucky person
// would: links at the backup's own folders, special files at the names of its bookkeeping, a
// clock that once ran ahead, a drive nested deeper than any path may be long, a drive that
// changes under a copy or leaves while still readable. Each asserts what is on disk afterwards.
#include "BackupFixture.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

bool isLink(const QString& path) {
    return QFileInfo(path).isSymLink();
}

QStringList filesBelow(const QString& folder) {
    QStringList names;
    QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names << info.fileName();
    return names;
}

// A chain of `depth` folders named "d" below root, the last holding `file` with `bytes`; made
// and read through descriptors, since the path is longer than any the kernel takes whole.
void makeDeepFile(const QString& root, int depth, const char* file, const QByteArray& bytes) {
    Platform::Fd at(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(at.valid());
    for (int i = 0; i < depth; i++) {
        ASSERT_EQ(::mkdirat(at.get(), "d", 0755), 0) << i;
        at = Platform::Fd(::openat(at.get(), "d", O_RDONLY | O_DIRECTORY));
        ASSERT_TRUE(at.valid());
    }
    const Platform::Fd out(::openat(at.get(), file, O_WRONLY | O_CREAT, 0644));
    ASSERT_TRUE(Platform::writeAll(out.get(), bytes.constData(), size_t(bytes.size())));
}

QByteArray readDeepFile(const QString& root, int depth, const char* file) {
    Platform::Fd at(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY));
    for (int i = 0; i < depth && at.valid(); i++)
        at = Platform::Fd(::openat(at.get(), "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    const Platform::Fd in(at.valid() ? ::openat(at.get(), file, O_RDONLY | O_NOFOLLOW) : -1);
    if (!in.valid()) return "(missing)";
    QByteArray bytes(4096, '\0');
    const ssize_t n = ::read(in.get(), bytes.data(), size_t(bytes.size()));
    bytes.resize(n < 0 ? 0 : qsizetype(n));
    return bytes;
}

QString deepRel(int depth, const QString& file) {
    return u"d/"_s.repeated(depth) + file;
}

} // namespace

TEST_F(BackupTest, ALinkAtTheBackupsOwnFoldersFailsTheRunAndWritesNothingThere) {
    for (const QString& place : {u"Penvale"_s, u"Penvale/Deck"_s}) {
        QTemporaryDir elsewhere;
        QTemporaryDir destination;
        const QString at = destination.path() + u'/' + place;
        QDir().mkpath(QFileInfo(at).path());
        ASSERT_TRUE(QFile::link(elsewhere.path(), at));

        const BackupResult r = Backup::run(volume(), destination.path(), false, env);
        ASSERT_TRUE(r.error) << qPrintable(place);
        EXPECT_EQ(*r.error,
                  at + u" is a link; the copies go only into a folder of their own there"_s);
        EXPECT_EQ(filesBelow(elsewhere.path()), QStringList()) << qPrintable(place);
        EXPECT_TRUE(isLink(at));
    }
}

TEST_F(BackupTest, AFifoAtTheTidyMarkMadeDuringARunNeitherHangsItNorLocksTheFolder) {
    run();
    const QString mark = target() + u"/.penvale-backup.tidy"_s;
    // The mark is taken away when a run starts; a FIFO in its place before the run ends.
    env.beforeRecheck = [&](const QString&) {
        ::mkfifo(QFile::encodeName(mark).constData(), 0600);
    };
    auto first = std::async(std::launch::async, [&] { return run(); });
    if (first.wait_for(20s) != std::future_status::ready) {
        // Opening the FIFO's other end lets the hung run go, so that the test can report it.
        const int reader = ::open(QFile::encodeName(mark).constData(), O_RDONLY | O_NONBLOCK);
        first.wait();
        ::close(reader);
        FAIL() << "the run hung on a FIFO at the tidy mark";
    }
    EXPECT_TRUE(first.get().failed.isEmpty());
    env.beforeRecheck = nullptr;
    auto second = std::async(std::launch::async, [&] { return run(); });
    ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(second.get().failed.isEmpty());
}

TEST_F(BackupTest, ACopyVerifiedInTheFutureIsRecheckedFirst) {
    run();
    // One entry proven "ten years from now" by a clock that was ahead; the others just now.
    BackupManifest m = manifest();
    BackupEntry& ahead = m.entries[u"novel.md"_s];
    ahead.verified = QDateTime::currentSecsSinceEpoch() + 10 * 365 * 86400;
    m.save();
    const QByteArray original = readFile(copyOf(u"novel.md"_s));
    damage(copyOf(u"novel.md"_s));

    const BackupResult r = run();
    EXPECT_EQ(r.repaired, 1);
    EXPECT_EQ(readFile(copyOf(u"novel.md"_s)), original);
    EXPECT_LE(manifest().entries[u"novel.md"_s].verified, QDateTime::currentSecsSinceEpoch());
}

TEST_F(BackupTest, ADriveTwentyThousandFoldersDeepIsBackedUpAndProven) {
    // Drive and backup on a tmpfs, which takes the 40,000 folders quickly and all of them away
    // at once when it goes (no tool that removes by path reaches that deep).
    Tmpfs disk("64m");
    REQUIRE_TMPFS(disk);
    const QString root = disk.path() + u"/drive"_s, into = disk.path() + u"/dest"_s;
    ASSERT_EQ(QProcess::execute(u"cp"_s, {u"-a"_s, drive.root(), root}), 0);
    constexpr int depth = 20'000; // a path of 40,000 bytes
    makeDeepFile(root, depth, "bottom.md", "at the bottom");
    const PvVolume deep{root, name, true};
    const QString folder = Backup::backupFolder(deep, into);
    const QString rel = deepRel(depth, u"bottom.md"_s);

    const BackupResult first = Backup::run(deep, into, false, env);
    EXPECT_TRUE(first.failed.isEmpty()) << qPrintable(first.failed.join(u'\n').right(300));
    EXPECT_EQ(readDeepFile(folder, depth, "bottom.md"), "at the bottom");
    EXPECT_TRUE(BackupManifest(folder).entries.contains(rel));

    const BackupResult again = Backup::run(deep, into, true, env);
    EXPECT_TRUE(again.failed.isEmpty()) << qPrintable(again.failed.join(u'\n').right(300));
    EXPECT_EQ(again.copied, 0);
    EXPECT_EQ(again.verified, BackupManifest(folder).entries.size());
}

TEST_F(BackupTest, ALostFilesLogThatIsNoFileIsKeptAsideAndTheLossRecordedAfresh) {
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + u"/outside.txt"_s;
    writeFile(outside, "not the backup's\n");
    const std::function<void(const QString&)> places[] = {
        [&](const QString& log) { QFile::link(outside, log); },
        [](const QString& log) { ::mkfifo(QFile::encodeName(log).constData(), 0600); },
        [](const QString& log) { QDir().mkpath(log); },
    };
    for (const auto& place : places) {
        QTemporaryDir destination;
        const BackupResult first = Backup::run(volume(), destination.path(), false, env);
        ASSERT_TRUE(first.failed.isEmpty());
        const QString folder = Backup::backupFolder(volume(), destination.path());
        const QString log = folder + u"/.penvale-backup-lost.txt"_s;
        drive.write(u"gone.md"_s, "soon gone from both sides");
        ASSERT_TRUE(Backup::run(volume(), destination.path(), false, env).failed.isEmpty());
        drive.remove(u"gone.md"_s);
        QFile::remove(folder + u"/gone.md"_s);
        place(log);

        const BackupResult r = Backup::run(volume(), destination.path(), true, env);
        EXPECT_EQ(r.failed,
                  QStringList{u"gone.md (no longer in the folder, and not on the drive)"_s});
        EXPECT_TRUE(r.notes.contains(u"The list of lost files could not be added to, so it "
                                     u"was kept aside as .penvale-backup-lost.txt.damaged and "
                                     u"a new one was started."_s))
            << qPrintable(r.notes.join(u'\n'));
        EXPECT_TRUE(QFileInfo(log).isFile() && !isLink(log));
        EXPECT_TRUE(readFile(log).endsWith("\tgone.md\n")) << readFile(log).constData();
        EXPECT_TRUE(QFileInfo::exists(log + u".damaged"_s) || isLink(log + u".damaged"_s));
    }
    EXPECT_EQ(readFile(outside), "not the backup's\n");
}

TEST_F(BackupTest, AFileChangingOnTheDriveWhileItIsCopiedSaysSo) {
    run();
    drive.write(u"novel.md"_s, QByteArray(600'000, 'a'));
    // The writer is still saving: after each piece of every copy the drive file grows.
    env.failWrite = [&](const QString& temporary, int64_t) {
        if (QFileInfo(temporary).fileName().startsWith(u".~novel.md."_s)) {
            QFile file(drive.path(u"novel.md"_s));
            if (file.open(QIODevice::Append)) file.write("more");
        }
        return false;
    };
    const BackupResult r = run();
    EXPECT_EQ(r.failed,
              QStringList{u"novel.md (it changed on the drive while it was copied; the next "
                          u"run copies it again)"_s});
    EXPECT_TRUE(temporaries(target()).isEmpty());
}

TEST_F(BackupTest, ADriveLeavingAfterEveryFileWasCopiedIsNoDriveThatWentAway) {
    const QString moved = drive.root() + u"-unmounted"_s;
    const auto putBack = qScopeGuard([&] { QDir().rename(moved, drive.root()); });
    // Its mount point gone after the last copy, as a lazy unmount leaves it, the open drive
    // still readable.
    const qsizetype files = eligible().size();
    std::atomic<qsizetype> opened{0};
    env.failRead = [&](const QString&) {
        if (++opened == files) QDir().rename(drive.root(), moved);
        return false;
    };
    const BackupResult r = run();
    EXPECT_EQ(r.copied, files);
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
}
