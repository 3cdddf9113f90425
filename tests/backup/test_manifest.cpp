// The manifest's reading rules, its atomic save, the choice of the stalest copies, and the
// lost-files log that is only ever appended to.
#include "BackupFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <string>
#include <sys/mman.h>

using namespace Qt::StringLiterals;

namespace {

const QString SHA = QString(64, u'a');

BackupManifest read(const QTemporaryDir& folder, const QByteArray& text) {
    writeFile(folder.filePath(BackupManifest::fileName), text);
    return BackupManifest(folder.path());
}

// Every entry of the sorted stream, twice through, each path after the one before in byte order.
QMap<QString, BackupEntry> streamed(SortedManifest& sorted) {
    QMap<QString, BackupEntry> entries;
    for (int pass = 0; pass < 2; pass++) {
        sorted.rewind();
        SortedManifest::Entry e;
        std::string last;
        qsizetype count = 0;
        while (sorted.next(e)) {
            EXPECT_LT(last, e.rel);
            last = e.rel;
            ++count;
            const QString rel = QString::fromStdString(e.rel);
            entries.insert(rel, {rel, QString::fromStdString(e.sha), e.size, e.mtime, e.verified});
        }
        EXPECT_EQ(count, entries.size());
    }
    EXPECT_FALSE(sorted.damaged());
    return entries;
}

} // namespace

TEST(BackupManifest, ReadingRules) {
    QTemporaryDir folder;
    const BackupManifest m = read(
        folder, "# Penvale backup manifest v1 - sha256, size, modified, verified, path\n"
                "\n" +
                    SHA.toLatin1() + "\t12\t1700000000\t1700000100\tnovel.md\n" +
                    "aaaa\t1\t2\tfour-fields-only\n" + SHA.toLatin1() + "\t5\t6\t7\tpart\tsix\n" +
                    SHA.toLatin1() + "\tabc\t+9\t-3\tbad size\n" + SHA.toLatin1() +
                    "\t1\t1\t1\tdup\n" + "b\t2\t2\t2\tdup\n" + SHA.toLatin1() +
                    "\t1\t99999999999999999999\t\tcr\r\n" + "# a comment\tin\tthe\tmiddle\tx\n");
    ASSERT_EQ(m.path(), folder.path() + u"/.penvale-backup"_s);
    EXPECT_EQ(m.entries.keys(),
              (QStringList{u"bad size"_s, u"cr\r"_s, u"dup"_s, u"novel.md"_s, u"part\tsix"_s}));
    EXPECT_EQ(m.entries[u"novel.md"_s],
              (BackupEntry{u"novel.md"_s, SHA, 12, 1700000000, 1700000100}));
    EXPECT_EQ(m.entries[u"part\tsix"_s].verified, 7);
    EXPECT_EQ(m.entries[u"bad size"_s], (BackupEntry{u"bad size"_s, SHA, 0, 9, -3}));
    EXPECT_EQ(m.entries[u"dup"_s].sha, u"b"_s);  // the later line wins
    EXPECT_EQ(m.entries[u"cr\r"_s].mtime, 0);    // beyond 64 bits
    EXPECT_EQ(m.entries[u"cr\r"_s].verified, 0); // empty
}

TEST(BackupManifest, PathsThatCouldLeadOutAreDroppedAndCounted) {
    QTemporaryDir folder;
    QByteArray text = BackupManifest::header.toUtf8() + "\n";
    const QByteArray refused[] = {
        "",  "/etc/passwd",           "../x", "a/../../x", "a/..", "./a", "a/./b", "a//b", "a/",
        ".", QByteArray("nul\0/x", 7)};
    for (const QByteArray& rel : refused) text += SHA.toLatin1() + "\t1\t1\t1\t" + rel + "\n";
    const QByteArray kept[] = {"a/b.md", "..hidden", "a/...", ".pvv/x/history.log", "sp ace/\tt"};
    for (const QByteArray& rel : kept) text += SHA.toLatin1() + "\t1\t1\t1\t" + rel + "\n";
    const BackupManifest m = read(folder, text);
    EXPECT_EQ(m.droppedLines(), qsizetype(std::size(refused)));
    EXPECT_EQ(m.entries.size(), qsizetype(std::size(kept)));
    for (const QByteArray& rel : kept) EXPECT_TRUE(m.entries.contains(QString::fromUtf8(rel)));
    EXPECT_FALSE(m.damaged());
}

TEST(BackupManifest, ALargeManifestIsReadPieceByPiece) {
    // Lines across the reader's 1 MiB pieces, one with a character split between two.
    QTemporaryDir folder;
    QByteArray text = BackupManifest::header.toUtf8() + "\n";
    int count = 0;
    while (text.size() < (3 << 20)) {
        text += SHA.toLatin1() + "\t1\t2\t3\tdocs/\u00e9t\u00e9-" + QByteArray::number(count++) +
                ".md\n";
    }
    const BackupManifest m = read(folder, text);
    EXPECT_FALSE(m.damaged());
    EXPECT_EQ(m.entries.size(), count);
    EXPECT_EQ(m.entries.last().verified, 3);
}

TEST(BackupManifest, WhatCannotBeReadIsDamagedNotEmpty) {
    QTemporaryDir folder;
    EXPECT_FALSE(BackupManifest(folder.path()).damaged()); // missing: simply empty
    EXPECT_TRUE(BackupManifest(folder.path()).entries.isEmpty());
    EXPECT_TRUE(read(folder, BackupManifest::header.toUtf8() + "\n").entries.isEmpty());

    BackupManifest notUtf8 = read(folder, SHA.toLatin1() + "\t1\t1\t1\tbad \xff name\n");
    EXPECT_TRUE(notUtf8.entries.isEmpty());
    EXPECT_TRUE(notUtf8.damaged());
    EXPECT_EQ(notUtf8.keepDamagedAside(), u".penvale-backup.damaged"_s);
    EXPECT_FALSE(QFileInfo::exists(notUtf8.path()));

    // A link (not followed) and a folder at the manifest's name.
    QTemporaryDir outside;
    writeFile(outside.filePath(u"m"_s),
              BackupManifest::header.toUtf8() + "\n" + SHA.toLatin1() + "\t1\t1\t1\tfar.md\n");
    ASSERT_TRUE(QFile::link(outside.filePath(u"m"_s), folder.filePath(BackupManifest::fileName)));
    BackupManifest linked(folder.path());
    EXPECT_TRUE(linked.damaged());
    EXPECT_TRUE(linked.entries.isEmpty());
    EXPECT_EQ(linked.keepDamagedAside(), u".penvale-backup.damaged.2"_s);
    EXPECT_TRUE(QFileInfo(folder.filePath(u".penvale-backup.damaged.2"_s)).isSymLink());
    ASSERT_TRUE(QDir().mkdir(folder.filePath(BackupManifest::fileName)));
    EXPECT_TRUE(BackupManifest(folder.path()).damaged());
}

TEST(BackupManifest, SaveWritesTheHeaderAndReadsBackTheSame) {
    QTemporaryDir folder;
    BackupManifest m(folder.path());
    m.entries.insert(u"a/b.md"_s, {u"a/b.md"_s, SHA, 3, -4, 5});
    m.entries.insert(u"t\tab é"_s, {u"t\tab é"_s, SHA, 9223372036854775807, 0, 1});
    m.save();
    const QByteArray text = readFile(m.path());
    EXPECT_TRUE(text.startsWith(BackupManifest::header.toUtf8() + '\n'));
    EXPECT_TRUE(text.endsWith('\n'));
    EXPECT_EQ(BackupManifest(folder.path()).entries, m.entries);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{BackupManifest::fileName}); // no temporary file left beside it
}

TEST(BackupManifest, ALargeManifestReadsAsItsTextDoesWhicheverSliceALineFallsIn) {
    // About 6 MB: several slices, lines out of order, a path repeated far apart (the later line
    // wins), multi-byte names and a line cut short.
    QByteArray text = BackupManifest::header.toUtf8() + '\n';
    for (int i = 0; i < 60000; i++)
        text += SHA.toLatin1() + '\t' + QByteArray::number(i) + "\t1\t2\tDraft \xc3\xa9/" +
                QByteArray::number((i * 7919) % 60000) + ".md\n";
    text += "b\t1\t1\t1\tDraft \xc3\xa9/0.md\n" + SHA.toLatin1() + "\t1\t2\tcut";
    const QMap<QString, BackupEntry> whole = BackupManifest::parse(QString::fromUtf8(text));
    ASSERT_EQ(whole.size(), 60000);
    ASSERT_EQ(whole[u"Draft \u00e9/0.md"_s].sha, u"b"_s);
    QTemporaryDir folder;
    EXPECT_EQ(read(folder, text).entries, whole);

    // Text that is not UTF-8 anywhere, the last slice too, leaves the whole manifest unread.
    EXPECT_TRUE(read(folder, text + "\n" + SHA.toLatin1() + "\t1\t1\t1\t\xff\n").entries.isEmpty());
}

TEST(BackupManifest, TheSortedStreamHoldsWhatTheTextDoesInByteOrderOfThePaths) {
    // Lines out of order, a path repeated far apart, a few refused, names whose order differs
    // between UTF-16 (an earlier save's order) and UTF-8, and a last line cut short.
    QByteArray text = BackupManifest::header.toUtf8() + '\n';
    for (int i = 0; i < 20000; i++)
        text += SHA.toLatin1() + '\t' + QByteArray::number(i) + "\t1\t2\tDraft/" +
                QByteArray::number((i * 7919) % 20000) +
                (i % 2 ? " \xef\xbc\x81" : " \xf0\x9f\x98\x80") + ".md\n";
    text += "b\t1\t1\t1\tDraft/0 \xf0\x9f\x98\x80.md\n" + SHA.toLatin1() + "\t1\t1\t1\t../out\n";
    text += SHA.toLatin1() + "\t1\t2\tcut";
    const QMap<QString, BackupEntry> whole = BackupManifest::parse(QString::fromUtf8(text));
    ASSERT_EQ(whole.size(), 20000);

    // Sorted a few kilobytes at a time: hundreds of runs merged, the latest line of a path kept.
    const Platform::Fd memory(::memfd_create("manifest", MFD_CLOEXEC));
    ASSERT_TRUE(Platform::writeAll(memory.get(), text.constData(), size_t(text.size())));
    SortedManifest small(memory.get(), 4096);
    EXPECT_EQ(streamed(small), whole);
    EXPECT_EQ(small.refused(), 1);

    // The folder's own, its runs in an unnamed file there, which leaves nothing behind.
    QTemporaryDir folder;
    writeFile(folder.filePath(BackupManifest::fileName), text);
    {
        const Platform::Fd fd(::open(QFile::encodeName(folder.path()).constData(), O_RDONLY));
        SortedManifest sorted(fd.get());
        EXPECT_EQ(streamed(sorted), whole);
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{BackupManifest::fileName});

    // Text that is not UTF-8 anywhere is damage, as it is to the whole reader.
    writeFile(folder.filePath(BackupManifest::fileName),
              text + "\n" + SHA.toLatin1() + "\t1\t1\t1\t\xff\n");
    const Platform::Fd fd(::open(QFile::encodeName(folder.path()).constData(), O_RDONLY));
    EXPECT_TRUE(SortedManifest(fd.get()).damaged());
}

TEST(BackupManifest, StalestAreTheLeastRecentlyVerifiedInStableOrder) {
    QTemporaryDir folder;
    BackupManifest m(folder.path());
    for (int i = 0; i < 50; i++) {
        const QString rel = u"f%1"_s.arg(i, 2, 10, QChar(u'0'));
        m.entries.insert(rel, {rel, SHA, 1, 1, (i * 37) % 50 / 2}); // pairs share a time
    }
    const QList<BackupEntry> twenty = m.stalest(20);
    ASSERT_EQ(twenty.size(), 20);
    for (qsizetype i = 1; i < twenty.size(); i++) {
        ASSERT_LE(twenty[i - 1].verified, twenty[i].verified);
        if (twenty[i - 1].verified == twenty[i].verified) {
            EXPECT_LT(twenty[i - 1].rel, twenty[i].rel);
        }
    }
    EXPECT_EQ(twenty.last().verified, 9);
    for (const BackupEntry& e : m.entries)
        if (e.verified < 10) {
            EXPECT_TRUE(twenty.contains(e)) << qPrintable(e.rel);
        }

    while (m.entries.size() > 5) m.entries.erase(m.entries.begin());
    EXPECT_EQ(m.stalest(20).size(), 5);
    EXPECT_TRUE(m.stalest(0).isEmpty());
}

TEST(BackupManifest, LostFilesLogIsCreatedThenAppendedToAndNeverRewritten) {
    QTemporaryDir folder;
    const BackupManifest m(folder.path());
    const QString log = folder.filePath(u".penvale-backup-lost.txt"_s);
    m.recordLost(u"novel.md"_s);
    m.recordLost(u"poems/ode.md"_s);
    const QStringList lines = QString::fromUtf8(readFile(log)).split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    const QRegularExpression stamp(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\t"_s);
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].endsWith(u"\tnovel.md"_s));
    EXPECT_TRUE(lines[1].endsWith(u"\tpoems/ode.md"_s));

    // An older log keeps every line it had.
    writeFile(log, "2020-01-01 10:00\tolder.md\n");
    m.recordLost(u"new.md"_s);
    EXPECT_TRUE(readFile(log).startsWith("2020-01-01 10:00\tolder.md\n"));
    EXPECT_TRUE(readFile(log).endsWith("\tnew.md\n"));

    // Something that is no file at its name is kept aside, never written, and a new log begun;
    // several losses go in together.
    QFile::remove(log);
    ASSERT_TRUE(QDir().mkdir(log));
    EXPECT_EQ(m.recordLost(QStringList{u"x.md"_s, u"y.md"_s}),
              u".penvale-backup-lost.txt.damaged"_s);
    EXPECT_TRUE(QFileInfo(log + u".damaged"_s).isDir());
    const QStringList fresh = QString::fromUtf8(readFile(log)).split(u'\n');
    ASSERT_EQ(fresh.size(), 3);
    EXPECT_TRUE(fresh[0].endsWith(u"\tx.md"_s) && fresh[1].endsWith(u"\ty.md"_s));
}
