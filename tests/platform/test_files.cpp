// The file corridor's fingerprint, opening below a folder without leaving it, and the folder
// walk: byte order, links and special files left alone, the folder skipped, folders that cannot
// be listed, names that are not UTF-8, other devices, and a walk that cannot start; small files
// read from the disk together; the single calls in an open folder, and the lock file.
#include "platform/DiskReads.h"
#include "platform/FileWalk.h"
#include "platform/Files.h"
#include "pv_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class FilesTest : public ::testing::Test {
protected:
    QString path(const QString& rel) const { return dir.path() + u'/' + rel; }
    void write(const QString& rel, const QByteArray& bytes) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(rel)).path()));
        QFile file(path(rel));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QStringList rels(const Platform::FileWalk& walk) const {
        QStringList out;
        for (const Platform::WalkedFile& file : walk.files)
            out.append(file.unlistedFolder ? file.rel + u" (unlisted)"_s : file.rel);
        return out;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(FilesTest, Sha256MatchesTheCore) {
    const QByteArray big(200'000, 'q'); // several 64 KiB reads
    write(u"big"_s, big);
    uint8_t digest[32];
    pv_sha256(big.constData(), size_t(big.size()), digest);
    EXPECT_EQ(Platform::fileSha256(path(u"big"_s)),
              QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), 32).toHex()));
    EXPECT_EQ(Platform::fileSha256(path(u"empty"_s)), std::nullopt);
    write(u"empty"_s, "");
    EXPECT_EQ(Platform::fileSha256(path(u"empty"_s)),
              u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
}

TEST_F(FilesTest, WalkOfAWideDeepTreeGivesThePathsInByteOrder) {
    // Folders on several threads and below them, files before, between and after them, and a
    // folder name that sorts against a file name sharing its start.
    QStringList expected;
    const std::function<void(const QString&, int)> make = [&](const QString& prefix, int depth) {
        for (int i = 0; i < 12; i++) {
            const QString name = prefix + u"n%1"_s.arg(i, 2, 10, QChar(u'0'));
            if (i % 3 == 1 && depth < 4) {
                make(name + u'/', depth + 1);
            } else {
                write(name, name.toUtf8());
                expected.append(name);
            }
            if (i == 4) {
                write(name + u".md"_s, "x"); // "n04.md" < "n04/..." < "n05" by path
                expected.append(name + u".md"_s);
            }
        }
    };
    make(QString(), 0);
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    const Platform::FileWalk walk = Platform::walkFiles(dir.path());
    ASSERT_TRUE(walk.started);
    EXPECT_EQ(rels(walk), expected);
}

TEST_F(FilesTest, WalkGivesRegularFilesInByteOrderAndFollowsNoLink) {
    for (const QString& rel : {u"b.md"_s, u"B.md"_s, u"a.md"_s, u"_x"_s, u"a/z.md"_s,
                               u"a/\u00e9.md"_s, u"a/e.md"_s, u".hidden/one"_s})
        write(rel, rel.toUtf8());
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), path(u"away"_s)));
    ASSERT_TRUE(QFile::link(path(u"a.md"_s), path(u"a/link.md"_s)));
    ASSERT_TRUE(QFile::link(dir.path(), path(u"a/loop"_s)));
    QFile(outside.path() + u"/far.md"_s).open(QIODevice::WriteOnly);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"pipe"_s)).constData(), 0600), 0);

    const Platform::FileWalk walk = Platform::walkFiles(dir.path());
    ASSERT_TRUE(walk.started);
    EXPECT_EQ(rels(walk), (QStringList{u".hidden/one"_s, u"B.md"_s, u"_x"_s, u"a.md"_s, u"a/e.md"_s,
                                       u"a/z.md"_s, u"a/\u00e9.md"_s, u"b.md"_s}));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path(u"a/z.md"_s)).constData(), &info), 0);
    const Platform::WalkedFile& z = walk.files[5];
    EXPECT_EQ(z.size, 6);
    EXPECT_EQ(z.mtime.tv_sec, info.st_mtim.tv_sec);
    EXPECT_EQ(z.mtime.tv_nsec, info.st_mtim.tv_nsec);
    EXPECT_EQ(walk.device, info.st_dev);
    EXPECT_TRUE(Platform::stillThere(dir.path(), walk.device));
}

TEST_F(FilesTest, WalkSkipsTheFolderAndReportsFoldersItCannotList) {
    write(u"keep/one.md"_s, "1");
    write(u"backup/copy.md"_s, "2");
    write(u"locked/secret.md"_s, "3");
    write(u"last.md"_s, "4");
    ASSERT_TRUE(QFile::link(path(u"backup"_s), path(u"other-spelling"_s)));
    const QString locked = path(u"locked"_s);
    // The skipped folder named by another path is still the same folder.
    const Platform::FileWalk walk = Platform::walkFiles(
        dir.path(), {path(u"other-spelling"_s), [&](const QString& p) { return p == locked; }, {}});
    EXPECT_EQ(rels(walk), (QStringList{u"keep/one.md"_s, u"last.md"_s, u"locked (unlisted)"_s}));
}

TEST_F(FilesTest, DiskReadsGiveEachFileWholeOrBackUnmade) {
    // Empty, one byte, not a multiple of the sector, one short of the buffer, and one past it.
    const qsizetype sizes[] = {0, 1, 4000, qsizetype(Platform::DiskReads::bufferSize) - 1,
                               qsizetype(Platform::DiskReads::bufferSize) + 10};
    std::vector<Platform::Fd> files;
    std::vector<int> fds;
    for (const qsizetype size : sizes) {
        const QString rel = u"f%1"_s.arg(size);
        write(rel, QByteArray(size, char('a' + size % 26)));
        files.emplace_back(::open(QFile::encodeName(path(rel)).constData(), O_RDONLY | O_DIRECT));
        if (!files.back().valid()) GTEST_SKIP() << "no direct reads on this file system";
        fds.push_back(files.back().get());
    }
    Platform::DiskReads reads;
    ssize_t results[std::size(sizes)];
    reads.read(fds.data(), fds.size(), results);
    for (size_t i = 0; i < std::size(sizes); i++) {
        if (results[i] == -ENOSYS) continue; // no io_uring: the caller reads it its own way
        const qsizetype expected =
            std::min<qsizetype>(sizes[i], qsizetype(Platform::DiskReads::bufferSize));
        ASSERT_EQ(results[i], expected) << sizes[i];
        EXPECT_EQ(QByteArrayView(reads.buffer(i), expected),
                  QByteArray(expected, char('a' + sizes[i] % 26)));
    }
}

TEST_F(FilesTest, WalkThatCannotStart) {
    write(u"file"_s, "x");
    for (const QString& root : {path(u"missing"_s), path(u"file"_s)}) {
        const Platform::FileWalk walk = Platform::walkFiles(root);
        EXPECT_FALSE(walk.started) << qPrintable(root);
        EXPECT_TRUE(walk.files.isEmpty());
    }
    const Platform::FileWalk walk = Platform::walkFiles(dir.path());
    EXPECT_FALSE(Platform::stillThere(path(u"missing"_s), walk.device));
    EXPECT_FALSE(Platform::stillThere(path(u"file"_s), walk.device));
}

// Opening below a folder: plain paths open, anything that could lead out is refused, by the
// one-call form and by the walk it falls back to alike.
TEST_F(FilesTest, OpeningBelowAFolderNeverLeavesIt) {
    write(u"a/f.md"_s, "inside");
    QTemporaryDir outside;
    QFile(outside.path() + u"/far.md"_s).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside.path(), path(u"away"_s)));
    ASSERT_TRUE(QFile::link(path(u"a/f.md"_s), path(u"a/link.md"_s)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"a/pipe"_s)).constData(), 0600), 0);
    const Platform::Fd base(
        ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(base.valid());

    const struct {
        QString rel;
        int error; // 0: opens
    } cases[] = {
        {u"a/f.md"_s, 0},         {u"away/far.md"_s, -1},      {u"a/link.md"_s, ELOOP},
        {u"../x"_s, EXDEV},       {u"/etc/hostname"_s, EXDEV}, {QString(), EXDEV},
        {u"a//f.md"_s, EXDEV},    {u"./a/f.md"_s, EXDEV},      {u"a/../a/f.md"_s, EXDEV},
        {u"a/missing"_s, ENOENT},
    };
    for (const auto open : {Platform::openBeneath, Platform::openBeneathByWalk}) {
        for (const auto& c : cases) {
            errno = 0;
            const Platform::Fd fd(open(base.get(), c.rel, O_RDONLY, 0));
            EXPECT_EQ(fd.valid(), c.error == 0) << qPrintable(c.rel);
            if (c.error > 0) {
                EXPECT_EQ(errno, c.error) << qPrintable(c.rel);
            }
        }
    }

    // Only a regular file opens for reading, and a FIFO does so at once.
    EXPECT_TRUE(Platform::Fd(Platform::openRegularBeneath(base.get(), u"a/f.md"_s)).valid());
    for (const QString& rel : {u"a/pipe"_s, u"a"_s, u"a/link.md"_s})
        EXPECT_FALSE(Platform::Fd(Platform::openRegularBeneath(base.get(), rel)).valid())
            << qPrintable(rel);
    EXPECT_FALSE(Platform::Fd(Platform::openRegular(path(u"a/pipe"_s))).valid());
    EXPECT_FALSE(Platform::Fd(Platform::openRegular(path(u"a/link.md"_s))).valid());

    // Folders are made below, never through a link; a link at the end is described, not followed.
    EXPECT_TRUE(Platform::Fd(Platform::makeFoldersBeneath(base.get(), u"new/deeper"_s)).valid());
    EXPECT_TRUE(QFileInfo(path(u"new/deeper"_s)).isDir());
    EXPECT_FALSE(Platform::Fd(Platform::makeFoldersBeneath(base.get(), u"away/made"_s)).valid());
    EXPECT_FALSE(QFileInfo::exists(outside.path() + u"/made"_s));
    struct stat info;
    ASSERT_TRUE(Platform::statBeneath(base.get(), u"a/link.md"_s, info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_FALSE(Platform::statBeneath(base.get(), u"away/far.md"_s, info));

    // The lost-files log's append neither follows a link nor waits on a FIFO.
    EXPECT_FALSE(Platform::appendToFile(path(u"a/link.md"_s), "x"));
    EXPECT_FALSE(Platform::appendToFile(path(u"a/pipe"_s), "x"));
    EXPECT_EQ(QFileInfo(path(u"a/f.md"_s)).size(), 6);
}

TEST_F(FilesTest, WalkLeavesOutFoldersLinksSpecialFilesAndOtherDevices) {
    write(u".pv/drive.key"_s, "k");
    write(u"notes/.pv/kept.md"_s, "only the top one is left out");
    write(u"ok.md"_s, "1");
    ASSERT_TRUE(QFile::link(path(u"ok.md"_s), path(u"link.md"_s)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"pipe"_s)).constData(), 0600), 0);
    // Names that are not UTF-8: shown readably, and a folder of such a name is not entered.
    // (Qt cannot spell them, so they are made and removed by hand.)
    const QByteArray base = QFile::encodeName(dir.path());
    const QByteArray badFile = base + "/caf\xe9.md", badFolder = base + "/dir\xff";
    ASSERT_EQ(::close(::open(badFile.constData(), O_WRONLY | O_CREAT, 0644)), 0);
    ASSERT_EQ(::mkdir(badFolder.constData(), 0755), 0);
    ASSERT_EQ(::close(::open((badFolder + "/in.md").constData(), O_WRONLY | O_CREAT, 0644)), 0);
    const auto removeBad = qScopeGuard([&] {
        ::unlink((badFolder + "/in.md").constData());
        ::rmdir(badFolder.constData());
        ::unlink(badFile.constData());
    });

    Platform::WalkOptions options;
    options.leaveOut = {u".pv"_s};
    const Platform::FileWalk walk = Platform::walkFiles(dir.path(), options);
    EXPECT_EQ(rels(walk),
              (QStringList{u"caf\\xe9.md"_s, u"dir\\xff"_s, u"notes/.pv/kept.md"_s, u"ok.md"_s}));
    EXPECT_TRUE(walk.files[0].undecodable);
    EXPECT_TRUE(walk.files[1].undecodable);
    EXPECT_FALSE(walk.files[2].undecodable);
    EXPECT_EQ(walk.leftOut, 2); // the link and the FIFO

    // Another file system mounted inside is not entered (needs root to mount one).
    write(u"mnt/.keep"_s, "");
    if (::geteuid() == 0 && ::mount("tmpfs", QFile::encodeName(path(u"mnt"_s)).constData(), "tmpfs",
                                    0, "size=1m") == 0) {
        write(u"mnt/elsewhere.md"_s, "on another device");
        const Platform::FileWalk mounted = Platform::walkFiles(dir.path(), options);
        ::umount2(QFile::encodeName(path(u"mnt"_s)).constData(), MNT_DETACH);
        EXPECT_FALSE(rels(mounted).contains(u"mnt/elsewhere.md"_s));
        EXPECT_EQ(mounted.leftOut, 3);
    }
}

// The single calls on names in an open folder keep what is there: a new file and a rename that
// must not replace refuse a taken name, and neither goes through a link.
TEST_F(FilesTest, CallsInAFolderNeverReplaceOrFollowWhatIsThere) {
    write(u"kept.md"_s, "kept");
    write(u"moved.md"_s, "moved");
    ASSERT_TRUE(QFile::link(path(u"kept.md"_s), path(u"link.md"_s)));
    const Platform::Fd base(Platform::openFolder(dir.path()));
    ASSERT_TRUE(base.valid());

    for (const char* name : {"kept.md", "link.md"}) {
        errno = 0;
        EXPECT_FALSE(
            Platform::Fd(Platform::createFileIn(base.get(), name, O_WRONLY, 0600)).valid());
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_FALSE(Platform::renameWithoutReplacingIn(base.get(), "moved.md", "kept.md"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(Platform::Fd(Platform::openFolderIn(base.get(), "link.md")).valid());
    EXPECT_TRUE(Platform::renameIn(base.get(), "moved.md", "kept.md"));
    EXPECT_TRUE(Platform::removeFileIn(base.get(), "link.md"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"kept.md"_s});
    QFile kept(path(u"kept.md"_s));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "moved");

    // An unnamed file leaves no name behind, in the folder or (without one) in memory.
    for (const int folder : {base.get(), -1}) {
        const Platform::Fd unnamed(Platform::openUnnamedFile(folder, "test"));
        ASSERT_TRUE(unnamed.valid());
        EXPECT_TRUE(Platform::writeAll(unnamed.get(), "runs", 4));
        char back[4];
        EXPECT_EQ(Platform::readSomeAt(unnamed.get(), back, 4, 0), 4);
        EXPECT_EQ(QByteArray(back, 4), "runs");
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"kept.md"_s});
}

// The lock is held until its descriptor closes; a second taker that will not wait is told so,
// and a link at the lock file's name is not followed.
TEST_F(FilesTest, ALockFileIsHeldUntilItsDescriptorCloses) {
    const QString file = path(u"run.lock"_s);
    Platform::Fd held(Platform::lockFile(file, Platform::LockWait::no));
    ASSERT_TRUE(held.valid());
    errno = 0;
    EXPECT_FALSE(Platform::Fd(Platform::lockFile(file, Platform::LockWait::no)).valid());
    EXPECT_EQ(errno, EWOULDBLOCK);
    held.reset();
    EXPECT_TRUE(Platform::Fd(Platform::lockFile(file, Platform::LockWait::yes)).valid());

    ASSERT_TRUE(QFile::link(path(u"elsewhere"_s), path(u"link.lock"_s)));
    EXPECT_FALSE(
        Platform::Fd(Platform::lockFile(path(u"link.lock"_s), Platform::LockWait::no)).valid());
    EXPECT_FALSE(QFileInfo::exists(path(u"elsewhere"_s)));
}
