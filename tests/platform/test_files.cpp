// The file corridor's fingerprint and the folder walk: byte order, links left alone, the folder
// skipped, folders that cannot be listed, and a walk that cannot start.
#include "platform/FileWalk.h"
#include "platform/Files.h"
#include "pv_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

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
    EXPECT_EQ(rels(walk), (QStringList{u".hidden/one"_s, u"B.md"_s, u"_x"_s, u"a/e.md"_s,
                                       u"a/z.md"_s, u"a/\u00e9.md"_s, u"a.md"_s, u"b.md"_s}));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path(u"a/z.md"_s)).constData(), &info), 0);
    const Platform::WalkedFile& z = walk.files[4];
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
