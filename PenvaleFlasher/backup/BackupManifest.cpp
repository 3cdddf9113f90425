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
#include <vector>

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
    : path_(folder + u'/' + fileName)
    , folder_(std::make_shared<Platform::Fd>(
          ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
    load();
}

BackupManifest::BackupManifest(const QString& folder, int folderFd)
    : path_(folder + u'/' + fileName)
    , folder_(std::make_shared<Platform::Fd>(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0))) {
    load();
}

int64_t BackupManifest::currentSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

void BackupManifest::load() {
    const Platform::Fd fd(Platform::openRegularBeneath(folder_->get(), fileName));
    if (!fd.valid()) {
        // Nothing there is no damage; anything else at the name (a folder, a link, a FIFO, a
        // file this user may not read) is not a manifest that can be trusted or replaced.
        struct stat info;
        damaged_ = ::fstatat(folder_->get(), QFile::encodeName(fileName).constData(), &info,
                             AT_SYMLINK_NOFOLLOW) == 0;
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
        const ssize_t n = Platform::readSome(fd, pending.data() + kept, size_t(piece));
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

QString BackupManifest::keepAside(const QString& name) const {
    const QByteArray from = QFile::encodeName(name);
    for (int n = 1; n < 1000; n++) {
        const QByteArray to =
            from + ".damaged" + (n == 1 ? QByteArray() : '.' + QByteArray::number(n));
        // RENAME_NOREPLACE: an earlier one kept aside is never overwritten.
        if (::renameat2(folder_->get(), from.constData(), folder_->get(), to.constData(),
                        RENAME_NOREPLACE) == 0)
            return QFile::decodeName(to);
        if (errno != EEXIST) return {};
    }
    return {};
}

QString BackupManifest::keepDamagedAside() {
    const QString keptAs = keepAside(fileName);
    if (!keptAs.isEmpty()) damaged_ = false;
    return keptAs;
}

namespace {

void appendLine(QByteArray& text, const BackupEntry& e) {
    const auto number = [&text](int64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text.append(digits, end - digits);
        text += '\t';
    };
    text += QStringView(e.sha).toUtf8();
    text += '\t';
    number(e.size);
    number(e.mtime);
    number(e.verified);
    text += QStringView(e.rel).toUtf8();
    text += '\n';
}

} // namespace

QByteArray BackupManifest::serialized() const {
    QByteArray text;
    text.reserve((entries.size() + 1) * 160);
    text += header.toUtf8() + '\n';
    for (const BackupEntry& e : entries) appendLine(text, e);
    return text;
}

void BackupManifest::save() const {
    // Replaced whole: on a full disk or a failed write the old manifest stays as it was. Written
    // a megabyte at a time: a manifest of 100,000 entries is saved on every run.
    constexpr qsizetype piece = 1 << 20;
    Platform::replaceFileBeneath(folder_->get(), fileName, [this](int fd) {
        QByteArray text = header.toUtf8() + '\n';
        text.reserve(piece + 8192);
        for (const BackupEntry& e : entries) {
            appendLine(text, e);
            if (text.size() < piece) continue;
            if (!Platform::writeAll(fd, text.constData(), size_t(text.size()))) return false;
            text.resize(0);
        }
        return Platform::writeAll(fd, text.constData(), size_t(text.size()));
    });
}

QList<BackupEntry> BackupManifest::stalest(qsizetype n, int64_t now) const {
    // Sorted as pointers, and only the first n: the entries themselves are not copied.
    std::vector<const BackupEntry*> all;
    all.reserve(size_t(entries.size()));
    for (const BackupEntry& e : entries) all.push_back(&e);
    const auto when = [now](const BackupEntry* e) {
        return e->verified > now ? std::numeric_limits<int64_t>::min() : e->verified;
    };
    // Ties keep the map's order: the position breaks them, as a stable sort would.
    const auto first = all.begin() + std::min<qsizetype>(std::max<qsizetype>(n, 0), all.size());
    std::partial_sort(all.begin(), first, all.end(),
                      [&](const BackupEntry* a, const BackupEntry* b) {
                          return when(a) != when(b) ? when(a) < when(b) : a->rel < b->rel;
                      });
    QList<BackupEntry> chosen;
    for (auto it = all.begin(); it != first; ++it) chosen.append(**it);
    return chosen;
}

QString BackupManifest::recordLost(const QStringList& rels) const {
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_s) + u'\t';
    QByteArray lines;
    for (const QString& rel : rels) lines += (stamp + rel + u'\n').toUtf8();
    if (lines.isEmpty() || Platform::appendBeneath(folder_->get(), lostFileName, lines) ||
        (errno != EINVAL && errno != EISDIR && errno != ELOOP && errno != ENXIO))
        return {};
    // A link, FIFO or folder at the log's name: the loss goes into a fresh log beside it.
    const QString keptAs = keepAside(lostFileName);
    if (!keptAs.isEmpty()) Platform::appendBeneath(folder_->get(), lostFileName, lines);
    return keptAs;
}
