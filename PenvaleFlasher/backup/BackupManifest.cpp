#include "backup/BackupManifest.h"

#include "platform/Files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <limits>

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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) return;
    entries = parse(text);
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
