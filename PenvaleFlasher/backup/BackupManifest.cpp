#include "backup/BackupManifest.h"

#include "platform/Files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// An optional sign and digits only; anything else, or a value beyond 64 bits, reads as 0.
int64_t readNumber(QStringView field) {
    qsizetype i = 0;
    const bool negative = !field.isEmpty() && field[0] == u'-';
    if (!field.isEmpty() && (field[0] == u'-' || field[0] == u'+')) i = 1;
    if (i == field.size()) return 0;
    // Accumulate as a negative number: its range holds the one value the positive side lacks.
    int64_t value = 0;
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    for (; i < field.size(); i++) {
        const char16_t c = field[i].unicode();
        if (c < u'0' || c > u'9') return 0;
        const int digit = c - u'0';
        if (value < (min + digit) / 10) return 0;
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == min ? 0 : -value;
}

} // namespace

BackupManifest::BackupManifest(const QString& folder)
    : path_(folder + u'/' + fileName) {
    const Platform::Fd fd(Platform::openRegular(path_));
    if (!fd.valid()) {
        // Nothing there is no damage; anything else at the name (a folder, a link, a FIFO, a
        // file this user may not read) is not a manifest that can be trusted or replaced.
        struct stat info;
        damaged_ = ::lstat(QFile::encodeName(path_).constData(), &info) == 0;
        return;
    }
    read(fd.get());
    if (damaged_) {
        entries.clear();
        dropped_ = 0;
    }
}

// Read a piece at a time and parsed line by line, so memory holds the entries, not the text.
void BackupManifest::read(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size > sizeLimit) {
        damaged_ = true;
        return;
    }
    constexpr qsizetype piece = 1 << 20;
    QByteArray pending;
    int64_t total = 0;
    for (;;) {
        const qsizetype kept = pending.size();
        pending.resize(kept + piece);
        ssize_t n;
        do n = ::read(fd, pending.data() + kept, size_t(piece));
        while (n < 0 && errno == EINTR);
        if (n < 0 || (total += n) > sizeLimit) {
            damaged_ = true;
            return;
        }
        pending.resize(kept + qsizetype(n));
        // Whole lines only: a line break never falls inside a UTF-8 character.
        const qsizetype end = n == 0 ? pending.size() : pending.lastIndexOf('\n') + 1;
        if (end > 0) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8(QByteArrayView(pending).first(end));
            if (utf8.hasError()) {
                damaged_ = true;
                return;
            }
            // Each piece's entries go in at the end, as a saved manifest is in key order (a later
            // line still wins); merging the whole into each piece instead would move every entry
            // read so far once per piece.
            const QMap<QString, BackupEntry> lines = parse(text, &dropped_);
            for (auto it = lines.cbegin(); it != lines.cend(); ++it)
                entries.insert(entries.cend(), it.key(), it.value());
            pending.remove(0, end);
        }
        if (n == 0) return;
    }
}

bool BackupManifest::plainPath(QStringView rel) {
    if (rel.isEmpty() || rel.startsWith(u'/') || rel.contains(QChar(u'\0'))) return false;
    for (QStringView part : rel.tokenize(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..") return false;
    return true;
}

QMap<QString, BackupEntry> BackupManifest::parse(const QString& text, qsizetype* dropped) {
    QMap<QString, BackupEntry> read;
    for (QStringView line : QStringView(text).tokenize(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#')) continue;
        // The first four fields end at the first four tabs; the path is all the rest, tabs of
        // its own included.
        qsizetype ends[4];
        qsizetype from = 0;
        bool complete = true;
        for (qsizetype& end : ends) {
            end = line.indexOf(u'\t', from);
            if (end < 0) {
                complete = false;
                break;
            }
            from = end + 1;
        }
        if (!complete) continue;
        const QStringView rel = line.sliced(ends[3] + 1);
        if (!plainPath(rel)) {
            if (dropped) ++*dropped;
            continue;
        }
        BackupEntry entry;
        entry.sha = line.first(ends[0]).toString();
        entry.size = readNumber(line.sliced(ends[0] + 1, ends[1] - ends[0] - 1));
        entry.mtime = readNumber(line.sliced(ends[1] + 1, ends[2] - ends[1] - 1));
        entry.verified = readNumber(line.sliced(ends[2] + 1, ends[3] - ends[2] - 1));
        entry.rel = rel.toString();
        // Saved manifests are in key order: a hint at the end makes each insert cheap.
        read.insert(read.cend(), entry.rel, std::move(entry));
    }
    return read;
}

QString BackupManifest::keepDamagedAside() {
    const QString folder = QFileInfo(path_).path();
    const QByteArray from = QFile::encodeName(path_);
    for (int n = 1; n < 1000; n++) {
        const QString name = fileName + u".damaged"_s + (n == 1 ? QString() : u".%1"_s.arg(n));
        const QByteArray to = QFile::encodeName(folder + u'/' + name);
        // RENAME_NOREPLACE: an earlier damaged manifest is never overwritten.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            damaged_ = false;
            return name;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

QByteArray BackupManifest::serialized() const {
    // Written straight into one buffer: a manifest of 100,000 entries is saved on every run.
    QByteArray text;
    text.reserve((entries.size() + 1) * 160);
    text += header.toUtf8() + '\n';
    const auto number = [&text](int64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text.append(digits, end - digits);
        text += '\t';
    };
    for (const BackupEntry& e : entries) {
        text += QStringView(e.sha).toUtf8();
        text += '\t';
        number(e.size);
        number(e.mtime);
        number(e.verified);
        text += QStringView(e.rel).toUtf8();
        text += '\n';
    }
    return text;
}

void BackupManifest::save() const {
    // Replaced whole: on a full disk or a failed write the old manifest stays as it was.
    Platform::replaceFile(path_, serialized());
}

QList<BackupEntry> BackupManifest::stalest(qsizetype n) const {
    QList<BackupEntry> all = entries.values();
    std::stable_sort(all.begin(), all.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.verified < b.verified;
    });
    if (all.size() > n) all.resize(std::max<qsizetype>(n, 0));
    return all;
}

void BackupManifest::recordLost(const QString& rel) const {
    const QString log = QFileInfo(path_).path() + u'/' + lostFileName;
    const QByteArray line =
        (QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_s) + u'\t' + rel + u'\n')
            .toUtf8();
    Platform::appendToFile(log, line);
}
