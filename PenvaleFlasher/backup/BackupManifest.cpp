#include "backup/BackupManifest.h"

#include "platform/FileWalk.h"
#include "platform/Files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// An optional sign and digits only; anything else, or a value beyond 64 bits, reads as 0.
int64_t readNumber(QByteArrayView field) {
    qsizetype i = 0;
    const bool negative = !field.isEmpty() && field[0] == '-';
    if (!field.isEmpty() && (field[0] == '-' || field[0] == '+')) i = 1;
    if (i == field.size()) return 0;
    // Accumulate as a negative number: its range holds the one value the positive side lacks.
    int64_t value = 0;
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    for (; i < field.size(); i++) {
        const char c = field[i];
        if (c < '0' || c > '9') return 0;
        const int digit = c - '0';
        if (value < (min + digit) / 10) return 0;
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == min ? 0 : -value;
}

} // namespace

BackupManifest::BackupManifest(const QString& folder)
    : path_(folder + u'/' + fileName)
    , folder_(std::make_shared<Platform::Fd>(Platform::openFolder(folder))) {
    load();
}

BackupManifest::BackupManifest(const QString& folder, int folderFd)
    : path_(folder + u'/' + fileName)
    , folder_(std::make_shared<Platform::Fd>(Platform::duplicate(folderFd))) {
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
        damaged_ = Platform::statIn(folder_->get(), QFile::encodeName(fileName).constData(), info);
        return;
    }
    read(fd.get());
    if (damaged_) {
        entries.clear();
        dropped_ = 0;
    }
}

namespace {

// BackupManifest::plainPath on the UTF-8 bytes of a path.
bool plainBytes(QByteArrayView rel) {
    if (rel.isEmpty() || rel[0] == '/' || rel.contains('\0')) return false;
    for (qsizetype from = 0, end; from <= rel.size(); from = end + 1) {
        end = rel.indexOf('/', from);
        if (end < 0) end = rel.size();
        const QByteArrayView part = rel.sliced(from, end - from);
        if (part.isEmpty() || part == "." || part == "..") return false;
    }
    return true;
}

BackupEntry entryOf(const ManifestLine& line) {
    return {QString::fromUtf8(line.rel), QString::fromUtf8(line.sha), line.size, line.mtime,
            line.verified};
}

} // namespace

// Read a piece at a time, so memory holds the entries, not the text.
void BackupManifest::read(int fd) {
    struct stat info;
    if (!Platform::statOf(fd, info) || info.st_size > sizeLimit) {
        damaged_ = true;
        return;
    }
    ManifestReader reader(fd, 0, info.st_size);
    while (const ManifestLine* line = reader.next()) {
        BackupEntry entry = entryOf(*line);
        // A saved manifest is in key order: a hint at the end makes each insert cheap, and a
        // later line still wins.
        entries.insert(entries.cend(), entry.rel, std::move(entry));
    }
    damaged_ = reader.damaged();
    dropped_ = reader.refused();
}

bool BackupManifest::plainPath(QStringView rel) {
    // '/', '.' and NUL are the same bytes in UTF-8.
    return plainBytes(rel.toUtf8());
}

QMap<QString, BackupEntry> BackupManifest::parse(const QString& text, qsizetype* dropped) {
    QMap<QString, BackupEntry> read;
    const QByteArray bytes = text.toUtf8();
    for (qsizetype from = 0, end; from < bytes.size(); from = end + 1) {
        end = bytes.indexOf('\n', from);
        if (end < 0) end = bytes.size();
        const QByteArrayView line = QByteArrayView(bytes).sliced(from, end - from);
        bool refused = false;
        if (const auto parsed = parseManifestLine(line, &refused)) {
            BackupEntry entry = entryOf(*parsed);
            read.insert(read.cend(), entry.rel, std::move(entry));
        } else if (refused && dropped) {
            ++*dropped;
        }
    }
    return read;
}

std::optional<ManifestLine> parseManifestLine(QByteArrayView line, bool* refused) {
    if (line.isEmpty() || line[0] == '#') return std::nullopt;
    // The first four fields end at the first four tabs; the path is all the rest, tabs of its
    // own included.
    qsizetype ends[4];
    qsizetype from = 0;
    for (qsizetype& end : ends) {
        end = line.indexOf('\t', from);
        if (end < 0) return std::nullopt;
        from = end + 1;
    }
    const QByteArrayView rel = line.sliced(ends[3] + 1);
    if (!plainBytes(rel)) {
        *refused = true;
        return std::nullopt;
    }
    const auto field = [&](int i) { return line.sliced(ends[i] + 1, ends[i + 1] - ends[i] - 1); };
    return ManifestLine{line.first(ends[0]), rel, readNumber(field(0)), readNumber(field(1)),
                        readNumber(field(2))};
}

QString BackupManifest::keepAside(int folderFd, const QString& name) {
    const QByteArray from = QFile::encodeName(name);
    for (int n = 1; n < 1000; n++) {
        const QByteArray to =
            from + ".damaged" + (n == 1 ? QByteArray() : '.' + QByteArray::number(n));
        // RENAME_NOREPLACE: an earlier one kept aside is never overwritten.
        if (Platform::renameWithoutReplacingIn(folderFd, from.constData(), to.constData()))
            return QFile::decodeName(to);
        if (errno != EEXIST) return {};
    }
    return {};
}

QString BackupManifest::keepDamagedAside() {
    const QString keptAs = keepDamagedAside(folder_->get());
    if (!keptAs.isEmpty()) damaged_ = false;
    return keptAs;
}

namespace {

void appendLine(QByteArray& text, const BackupEntry& e) {
    const QByteArray sha = e.sha.toUtf8(), rel = e.rel.toUtf8();
    appendManifestLine(text, {sha, rel, e.size, e.mtime, e.verified});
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
    const auto when = [now](const BackupEntry* e) { return provenAt(e->verified, now); };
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

QString BackupManifest::recordLost(int folderFd, const QStringList& rels) {
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_s) + u'\t';
    QByteArray lines;
    for (const QString& rel : rels) lines += (stamp + rel + u'\n').toUtf8();
    if (lines.isEmpty() || Platform::appendBeneath(folderFd, lostFileName, lines) ||
        (errno != EINVAL && errno != EISDIR && errno != ELOOP && errno != ENXIO))
        return {};
    // A link, FIFO or folder at the log's name: the loss goes into a fresh log beside it.
    const QString keptAs = keepAside(folderFd, lostFileName);
    if (!keptAs.isEmpty()) Platform::appendBeneath(folderFd, lostFileName, lines);
    return keptAs;
}

void appendManifestLine(QByteArray& text, const ManifestLine& line) {
    const auto number = [&text](int64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text.append(digits, end - digits);
        text += '\t';
    };
    text += line.sha;
    text += '\t';
    number(line.size);
    number(line.mtime);
    number(line.verified);
    text += line.rel;
    text += '\n';
}

ManifestReader::ManifestReader(int fd, int64_t begin, int64_t end, qsizetype piece)
    : fd_(fd)
    , offset_(begin)
    , end_(end)
    , piece_(piece) {}

// More of the text after what is still to be read; false at the end or on a failed read.
bool ManifestReader::fill() {
    if (offset_ >= end_) return false;
    buffer_.remove(0, from_);
    from_ = 0;
    const qsizetype kept = buffer_.size();
    const qsizetype want = qsizetype(std::min<int64_t>(piece_, end_ - offset_));
    buffer_.resize(kept + want);
    const ssize_t n = Platform::readSomeAt(fd_, buffer_.data() + kept, size_t(want), offset_);
    buffer_.resize(kept + std::max<qsizetype>(n, 0));
    if (n < 0) damaged_ = true;
    if (n <= 0) {
        end_ = offset_; // a file that shrank ends here
        return false;
    }
    offset_ += n;
    return true;
}

const ManifestLine* ManifestReader::next() {
    for (;;) {
        const qsizetype newline = buffer_.indexOf('\n', from_);
        QByteArrayView line;
        if (newline >= 0) {
            line = QByteArrayView(buffer_).sliced(from_, newline - from_);
            from_ = newline + 1;
        } else if (fill()) {
            continue;
        } else if (damaged_ || from_ == buffer_.size()) {
            return nullptr;
        } else {
            line = QByteArrayView(buffer_).sliced(from_); // the last line, without its "\n"
            from_ = buffer_.size();
        }
        if (!Platform::isUtf8(line)) {
            damaged_ = true;
            return nullptr;
        }
        bool refused = false;
        if (const auto parsed = parseManifestLine(line, &refused)) {
            line_ = *parsed;
            return &line_;
        }
        refused_ += refused;
    }
}

namespace {

void assign(SortedManifest::Entry& entry, const ManifestLine& line) {
    entry.sha.assign(line.sha.data(), size_t(line.sha.size()));
    entry.rel.assign(line.rel.data(), size_t(line.rel.size()));
    entry.size = line.size;
    entry.mtime = line.mtime;
    entry.verified = line.verified;
}

std::string_view viewOf(QByteArrayView bytes) {
    return {bytes.data(), size_t(bytes.size())};
}

// Lines of text sorted into a run at a time: about this much text each, and a tenth of a full
// manifest.
constexpr qsizetype pieceOfRun = qsizetype(16) << 20;
// Each run is read back through a buffer of this size.
constexpr qsizetype runPiece = qsizetype(64) << 10;

} // namespace

SortedManifest::SortedManifest(int folderFd)
    : file_(Platform::openRegularBeneath(folderFd, BackupManifest::fileName)) {
    if (file_.valid()) {
        read(folderFd, pieceOfRun);
        return;
    }
    // Nothing there is no damage; anything else at the name (a folder, a link, a FIFO, a file
    // this user may not read) is not a manifest that can be trusted or replaced.
    struct stat info;
    damaged_ =
        Platform::statIn(folderFd, QFile::encodeName(BackupManifest::fileName).constData(), info);
}

SortedManifest::SortedManifest(int manifestFd, qsizetype runText)
    : file_(Platform::duplicate(manifestFd)) {
    read(-1, runText);
}

void SortedManifest::read(int runsFolderFd, qsizetype runText) {
    struct stat info;
    if (!file_.valid() || !Platform::statOf(file_.get(), info) ||
        info.st_size > BackupManifest::sizeLimit) {
        damaged_ = true;
        return;
    }
    size_ = info.st_size;
    // Read once through: is it whole, and in order?
    ManifestReader reader(file_.get(), 0, size_);
    std::string last;
    bool sorted = true;
    while (const ManifestLine* line = reader.next()) {
        if (sorted && viewOf(line->rel) < last) sorted = false;
        if (sorted) last.assign(line->rel.data(), size_t(line->rel.size()));
    }
    damaged_ = reader.damaged() || (!sorted && !sortIntoRuns(runsFolderFd, runText));
    refused_ = reader.refused();
    rewind();
}

// Each piece of about runText sorted by path (the later of two lines of a path kept) and written
// as lines to an unnamed file, which goes with the descriptor however the run ends.
bool SortedManifest::sortIntoRuns(int runsFolderFd, qsizetype runText) {
    runsFile_ = Platform::Fd(Platform::openUnnamedFile(runsFolderFd, "manifest"));
    if (!runsFile_.valid()) return false;
    struct Line {
        qsizetype at, length, relAt, relLength;
    };
    QByteArray text;
    std::vector<Line> lines;
    int64_t written = 0;
    const auto writeRun = [&] {
        const auto rel = [&](const Line& l) {
            return std::string_view(text.constData() + l.relAt, size_t(l.relLength));
        };
        std::stable_sort(lines.begin(), lines.end(),
                         [&](const Line& a, const Line& b) { return rel(a) < rel(b); });
        QByteArray out;
        out.reserve(text.size());
        for (size_t i = 0; i < lines.size(); i++)
            if (i + 1 == lines.size() || rel(lines[i]) != rel(lines[i + 1]))
                out.append(text.constData() + lines[i].at, lines[i].length);
        if (!Platform::writeAll(runsFile_.get(), out.constData(), size_t(out.size()))) return false;
        runs_.push_back({written, written + out.size()});
        written += out.size();
        text.resize(0);
        lines.clear();
        return true;
    };
    ManifestReader reader(file_.get(), 0, size_);
    while (const ManifestLine* line = reader.next()) {
        const qsizetype at = text.size();
        appendManifestLine(text, *line);
        const qsizetype length = text.size() - at;
        lines.push_back({at, length, at + length - 1 - line->rel.size(), line->rel.size()});
        if (text.size() >= runText && !writeRun()) return false;
    }
    return !reader.damaged() && (lines.empty() || writeRun());
}

void SortedManifest::rewind() {
    haveAhead_ = false;
    readers_.clear();
    heads_.clear();
    if (damaged_ || !file_.valid()) return;
    if (!runsFile_.valid()) {
        readers_.emplace_back(file_.get(), 0, size_);
        return;
    }
    readers_.reserve(runs_.size()); // each head points into its reader
    for (const Run& run : runs_) {
        ManifestReader& reader =
            readers_.emplace_back(runsFile_.get(), run.begin, run.end, runPiece);
        heads_.push_back(reader.next());
    }
}

bool SortedManifest::next(Entry& out) {
    if (readers_.empty()) return false;
    const bool more = runsFile_.valid() ? nextOfRuns(out) : nextInFile(out);
    for (const ManifestReader& reader : readers_)
        if (reader.damaged()) {
            damaged_ = true;
            return false;
        }
    return more;
}

// The file is in order: of the lines of one path, which stand together, the last.
bool SortedManifest::nextInFile(Entry& out) {
    ManifestReader& reader = readers_.front();
    if (!haveAhead_) {
        const ManifestLine* line = reader.next();
        if (!line) return false;
        assign(ahead_, *line);
        haveAhead_ = true;
    }
    for (;;) {
        const ManifestLine* line = reader.next();
        if (line && viewOf(line->rel) == ahead_.rel) {
            assign(ahead_, *line);
            continue;
        }
        std::swap(out, ahead_);
        haveAhead_ = line != nullptr;
        if (line) assign(ahead_, *line);
        return true;
    }
}

// The least path at the head of any run; of a path in several runs, the latest run's line.
bool SortedManifest::nextOfRuns(Entry& out) {
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < qsizetype(heads_.size()); i++)
        if (heads_[i] && (chosen < 0 || viewOf(heads_[i]->rel) <= viewOf(heads_[chosen]->rel)))
            chosen = i;
    if (chosen < 0) return false;
    assign(out, *heads_[chosen]);
    for (size_t i = 0; i < heads_.size(); i++)
        if (heads_[i] && viewOf(heads_[i]->rel) == out.rel) heads_[i] = readers_[i].next();
    return true;
}
