// What keeps the backup from ever being the thing that loses writing: a failed copy leaves the
// old one as it was, a full destination loses nothing, two runs never write one folder at once,
// a drive pulled out mid-run is not a list of lost files, and the lock files stay in a folder
// nobody else can write.
#include "BackupFixture.h"
#include "EnvironmentGuard.h"
#include "platform/Storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <cstring>
#include <future>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {} // namespace

TEST_F(BackupTest, CopyFailingMidwayLeavesTheOldCopyByteForByte) {
    run();
    const QString copy = copyOf(u"novel.md"_s);
    const QByteArray old = readFile(copy);
    const BackupEntry oldEntry = manifest().entries[u"novel.md"_s];
    drive.write(u"novel.md"_s, QByteArray(600'000, 'n'));

    // Every write into a temporary copy of novel.md fails after 256 KiB, as a failing disk makes
    // it; the line says why in the system's words.
    std::mutex mutex;
    QSet<QString> attempts;
    env.failWrite = [&](const QString& temporary, int64_t written) {
        if (!QFileInfo(temporary).fileName().startsWith(u".~novel.md."_s)) return false;
        std::lock_guard<std::mutex> lock(mutex);
        attempts.insert(temporary);
        return written >= 256 * 1024;
    };
    const BackupResult r = run();
    EXPECT_EQ(r.failed, QStringList{u"novel.md (could not write the copy: "_s +
                                    QString::fromLocal8Bit(std::strerror(EIO)) + u')'});
    EXPECT_EQ(attempts.size(), 2);
    EXPECT_EQ(readFile(copy), old);
    EXPECT_EQ(manifest().entries[u"novel.md"_s], oldEntry);
    EXPECT_EQ(temporaries(target()), QStringList());

    env.failWrite = nullptr;
    EXPECT_EQ(run().copied, 1);
    EXPECT_EQ(readFile(copy), QByteArray(600'000, 'n'));
}

TEST_F(BackupTest, FullDestinationReportsFailuresAndLosesNothing) {
    Tmpfs disk("1m");
    REQUIRE_TMPFS(disk);
    const PvVolume v = volume();
    const QString into = disk.path();
    const QString folder = Backup::backupFolder(v, into);
    env.probe.freeSpace = Platform::freeSpace; // the real figure of the small disk

    ASSERT_TRUE(Backup::run(v, into, false, env).failed.isEmpty());
    const QByteArray novel = readFile(folder + u"/novel.md"_s);

    // Larger than the whole disk: both attempts run out of room.
    drive.write(u"novel.md"_s, QByteArray(2 << 20, 'n'));
    BackupResult r = Backup::run(v, into, false, env);
    EXPECT_EQ(r.failed, QStringList{u"novel.md (could not write the copy: "_s +
                                    QString::fromLocal8Bit(std::strerror(ENOSPC)) + u')'});
    EXPECT_EQ(readFile(folder + u"/novel.md"_s), novel);
    EXPECT_EQ(temporaries(folder), QStringList());

    // Filled to the last byte: the manifest cannot be saved either, and the old one stays whole.
    const QByteArray manifestBefore = readFile(folder + u"/.penvale-backup"_s);
    drive.write(u"poems.md"_s, QByteArray(100'000, 'p'));
    QFile filler(into + u"/filler"_s);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {}
    filler.close();
    r = Backup::run(v, into, false, env);
    EXPECT_EQ(r.failed.size(), 2);
    ASSERT_TRUE(r.warning);
    EXPECT_TRUE(r.warning->startsWith(u"The disk holding your copies has only "_s));
    EXPECT_EQ(readFile(folder + u"/novel.md"_s), novel);
    EXPECT_EQ(readFile(folder + u"/.penvale-backup"_s), manifestBefore);
    EXPECT_EQ(temporaries(folder), QStringList());

    // Read-only: the same, in its own words.
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(into).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                      nullptr),
              0);
    r = Backup::run(v, into, false, env);
    EXPECT_TRUE(r.failed.contains(u"novel.md (could not write the copy: "_s +
                                  QString::fromLocal8Bit(std::strerror(EROFS)) + u')'))
        << qPrintable(r.failed.join(u'\n'));
    EXPECT_EQ(readFile(folder + u"/novel.md"_s), novel);
}

TEST_F(BackupTest, RunsIntoOneFolderNeverOverlap) {
    name = QFileInfo(drive.root()).fileName(); // the name the headless run gives this drive
    run();
    std::promise<void> release;
    const std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> inside{false};
    env.beforeRecheck = [&](const QString&) {
        if (!inside.exchange(true)) gate.wait();
    };
    auto first = std::async(std::launch::async, [&] { return run(); });
    ASSERT_TRUE(eventually([&] { return inside.load(); }, 10000));

    // An automatic run finds the folder busy and skips, by any spelling of its path; a run
    // from the tab waits; another folder is free.
    EXPECT_EQ(Backup::runIfIdle(volume(), dest.path(), false, env), std::nullopt);
    EXPECT_EQ(Backup::runIfIdle(volume(), dest.path() + u"/."_s, false, env), std::nullopt);
    auto second = std::async(std::launch::async, [&] { return run(); });
    QTemporaryDir elsewhere;
    EXPECT_TRUE(Backup::runIfIdle(volume(), elsewhere.path(), false, env));

    // So does the headless mode, in another process.
    QProcess headless;
    headless.start(QStringLiteral(PV_FLASHER), {u"--backup-run"_s, drive.root(), dest.path()});
    ASSERT_TRUE(headless.waitForStarted());
    EXPECT_FALSE(headless.waitForFinished(700));
    EXPECT_EQ(second.wait_for(0ms), std::future_status::timeout);

    release.set_value();
    EXPECT_TRUE(first.get().failed.isEmpty());
    const BackupResult later = second.get();
    EXPECT_EQ(later.copied, 0);
    EXPECT_TRUE(later.failed.isEmpty());
    ASSERT_TRUE(headless.waitForFinished(30000));
    const QByteArray printed = headless.readAllStandardOutput();
    EXPECT_EQ(headless.exitCode(), 0) << printed.constData();
    // It said that it waited, before anything else.
    EXPECT_TRUE(printed.startsWith("Another backup into this folder is under way; waiting for it "
                                   "to finish.\n"))
        << printed.constData();
}

TEST_F(BackupTest, DriveVanishingMidRunIsNotALossOfFiles) {
    run();
    const qsizetype entries = manifest().entries.size();
    // Every copy is damaged too (same size and time, so the copy pass leaves them to the
    // re-check), so each entry would look lost if the drive's absence were taken for the
    // files' absence.
    for (const QString& rel : manifest().entries.keys()) damage(copyOf(rel));
    const QString moved = drive.root() + u"-pulled"_s;
    env.beforeRecheck = [&](const QString&) {
        if (!QFileInfo::exists(moved)) QDir().rename(drive.root(), moved);
    };
    const BackupResult r = run(true);
    QDir().rename(moved, drive.root());
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
    EXPECT_EQ(manifest().entries.size(), entries);
    EXPECT_FALSE(QFileInfo::exists(target() + u"/.penvale-backup-lost.txt"_s));
}

TEST_F(BackupTest, UnmountedDriveLeavingItsMountPointIsNotALossOfFiles) {
    Tmpfs stick("4m");
    REQUIRE_TMPFS(stick);
    TestDrive sample;
    sample.makeSample({u"--seed"_s, u"5"_s});
    ASSERT_EQ(QProcess::execute(u"cp"_s, {u"-a"_s, sample.root() + u"/."_s, stick.path()}), 0);
    const PvVolume v{stick.path(), u"Stick"_s, true};
    ASSERT_TRUE(Backup::run(v, dest.path(), false, env).failed.isEmpty());
    const QString folder = Backup::backupFolder(v, dest.path());
    damage(folder + u"/novel.md"_s);

    env.beforeRecheck = [&](const QString&) { stick.unmount(); };
    const BackupResult r = Backup::run(v, dest.path(), true, env);
    EXPECT_TRUE(r.failed.isEmpty()) << qPrintable(r.failed.join(u'\n'));
    EXPECT_TRUE(BackupManifest(folder).entries.contains(u"novel.md"_s));
    EXPECT_FALSE(QFileInfo::exists(folder + u"/.penvale-backup-lost.txt"_s));
}

TEST(LockFolder, IsNeverASharedFolderAndAlwaysPrivate) {
    QTemporaryDir base;
    const QString b = QDir(base.path()).absolutePath();
    const QString cache = b + u"/cache"_s, own = b + u"/own"_s, foreign = b + u"/foreign"_s,
                  wide = b + u"/wide"_s, linked = b + u"/linked"_s, inner = b + u"/inner"_s;
    for (const QString& folder : {own, foreign, wide, inner}) ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(wide + u"/penvale"_s));
    ASSERT_EQ(::chmod(QFile::encodeName(wide + u"/penvale"_s).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(own, linked));
    ASSERT_TRUE(QFile::link(own, inner + u"/penvale"_s));
    // Another user's folder; only root can make one.
    const bool foreignMade =
        ::chown(QFile::encodeName(foreign).constData(), ::getuid() + 1, ::getgid()) == 0;

    const EnvironmentGuard cacheHome("XDG_CACHE_HOME", cache.toUtf8());
    const EnvironmentGuard runtime("XDG_RUNTIME_DIR", std::nullopt);
    const struct {
        std::optional<QString> runtime;
        QString expected;
    } cases[] = {
        {std::nullopt, cache + u"/penvale"_s},
        {u""_s, cache + u"/penvale"_s},
        {u"relative"_s, cache + u"/penvale"_s},
        {own, own + u"/penvale"_s},
        {wide, wide + u"/penvale"_s}, // ours, made private
        {linked, cache + u"/penvale"_s},
        {inner, cache + u"/penvale"_s}, // its "penvale" is a link
        {foreign, cache + u"/penvale"_s},
        {b + u"/missing"_s, cache + u"/penvale"_s},
    };
    for (const auto& c : cases) {
        if (c.runtime == foreign && !foreignMade) continue;
        runtime.set(c.runtime ? std::optional(c.runtime->toUtf8()) : std::nullopt);
        const QString folder = Platform::lockFolder();
        const QString shown = c.runtime.value_or(u"(unset)"_s);
        EXPECT_EQ(folder, c.expected) << qPrintable(shown);
        struct stat info;
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0) << qPrintable(shown);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u) << qPrintable(shown);
        EXPECT_EQ(info.st_uid, ::getuid());
    }
    EXPECT_FALSE(QFileInfo::exists(foreign + u"/penvale"_s));
    EXPECT_FALSE(QFileInfo::exists(own + u"/penvale/penvale"_s));
}
