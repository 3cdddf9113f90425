#include "backup/BackupManifest.h"

#include "platform/Files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>
#include <thread>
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
    : path_(folder + u'/' + fileName) {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return;
    entries = parseInSlices(bytes);
}

QMap<QString, BackupEntry> BackupManifest::parseInSlices(const QByteArray& bytes) {
    // A manifest of 100,000 entries is read on every run: slices of whole lines are decoded
    // and parsed on threads of their own, then put together in their order, so a later line
    // still wins over an earlier one with the same path.
    constexpr qsizetype slicesAtMost = 8, sliceAtLeast = 1 << 20;
    std::vector<qsizetype> starts{0};
    const qsizetype slices = std::clamp<qsizetype>(bytes.size() / sliceAtLeast, 1, slicesAtMost);
    for (qsizetype i = 1; i < slices; i++) {
        const qsizetype end =
            bytes.indexOf('\n', std::max(starts.back(), bytes.size() * i / slices));
        if (end < 0) break;
        starts.push_back(end + 1);
    }
    starts.push_back(bytes.size());

    std::vector<QMap<QString, BackupEntry>> parts(starts.size() - 1);
    std::vector<char> valid(parts.size(), 0);
    const auto parsePart = [&](size_t i) {
        // Whole lines end at a line break, which never falls inside a UTF-8 sequence.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text =
            utf8(QByteArrayView(bytes).sliced(starts[i], starts[i + 1] - starts[i]));
        valid[i] = !utf8.hasError();
        if (valid[i]) parts[i] = parse(text);
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < parts.size(); i++) {
        try {
            threads.emplace_back(parsePart, i);
        } catch (const std::system_error&) {
            parsePart(i); // no thread to be had: this one does it
        }
    }
    parsePart(0);
    for (std::thread& t : threads) t.join();
    // One line of text that is not UTF-8 makes the whole manifest unreadable.
    if (std::find(valid.begin(), valid.end(), 0) != valid.end()) return {};
    // From the last slice back, each earlier one's entries moved in (not copied) where the
    // later ones have none.
    QMap<QString, BackupEntry> read = std::move(parts.back());
    for (size_t i = parts.size() - 1; i-- > 0;) {
        parts[i].insert(std::move(read));
        read = std::move(parts[i]);
    }
    return read;
}

QMap<QString, BackupEntry> BackupManifest::parse(const QString& text) {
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
        BackupEntry entry;
        entry.sha = line.first(ends[0]).toString();
        entry.size = readNumber(line.sliced(ends[0] + 1, ends[1] - ends[0] - 1));
        entry.mtime = readNumber(line.sliced(ends[1] + 1, ends[2] - ends[1] - 1));
        entry.verified = readNumber(line.sliced(ends[2] + 1, ends[3] - ends[2] - 1));
        entry.rel = line.sliced(ends[3] + 1).toString();
        // Saved manifests are in key order: a hint at the end makes each insert cheap.
        read.insert(read.cend(), entry.rel, std::move(entry));
    }
    return read;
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
