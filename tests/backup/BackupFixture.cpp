/*
 * Builds the surroundings of a backup test: a fake computer whose probe reads its fields live, a
 * sample drive made from a fixed seed, and a plain directory walk that works out which files a
 * backup should copy. Small helpers read and set file times, and damage() combines them to alter a
 * copy's bytes behind an unchanged size and time. Tmpfs mounts over its own temporary folder and
 * remembers whether that worked, so a test can skip when it did not.
 */
#include "BackupFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The lambdas capture this and read the fields at each call, so a test may change running or free
// later and the next probe call sees it, even through the copy held in env.
FakeComputer::FakeComputer()
    : probe{
          [this] { return home_; },
          [this] { return running; },
          [this](const QString&) { return free; },
          [this](const QString&) { return items; },
          [this] { return now; },
      }
    , home_(QDir(dir_.path()).absolutePath()) {}

QString FakeComputer::folder(const QString& relative) const {
    const QString path = home_ + u'/' + relative;
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
}

BackupTest::BackupTest()
    : env{computer.probe, {}, {}, {}, std::chrono::milliseconds(1), {}} {
    drive.makeSample({u"--seed"_s, u"11"_s});
}

QStringList BackupTest::eligible() const {
    static const QSet<QString> left = {u"stats.db"_s,    u"stats.bak"_s, u"settings.cfg"_s,
                                       u"autosave.md"_s, u".DS_Store"_s, u".penvale-backup"_s};
    QStringList files;
    QDirIterator it(drive.root(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(drive.root()).relativeFilePath(it.next());
        // These prefixes count from the drive's root, while the names in left are skipped in any
        // folder: notes/stats.db is left out, notes/.pv/x is not.
        if (rel.startsWith(u".pv/"_s) || rel.startsWith(u".penvale-backup-lost.txt"_s) ||
            rel.startsWith(u".penvale-backup."_s))
            continue;
        if (left.contains(QFileInfo(rel).fileName())) continue;
        files.append(rel);
    }
    files.sort();
    return files;
}

void setTime(const QString& path, int64_t seconds) {
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

int64_t timeOf(const QString& path) {
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int64_t(info.st_mtim.tv_sec)
                                                                   : -1;
}

Tmpfs::Tmpfs(const char* size)
    : path_(QDir(dir_.path()).absolutePath()) {
    const QByteArray options = QByteArray("size=") + size;
    // Without root the && stops before mount() is tried.
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs",
                                           0, options.constData()) == 0;
}

void Tmpfs::unmount() {
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    mounted_ = false;
}

void damage(const QString& copy) {
    // The time has to be read before the write changes it. XOR with 0x55 alters every byte ('a',
    // 0x61, becomes 0x34), but an empty file stays as it is.
    const int64_t time = timeOf(copy);
    QByteArray bytes = readFile(copy);
    for (char& c : bytes) c = char(c ^ 0x55);
    writeFile(copy, bytes);
    setTime(copy, time);
}

QStringList temporaries(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, {u".~*"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found.append(it.next());
    return found;
}
