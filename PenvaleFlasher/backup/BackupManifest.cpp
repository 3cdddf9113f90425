#include "backup/BackupManifest.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <fcntl.h>
#include <limits>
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
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#')) continue;
        const QList<QStringView> fields = line.split(u'\t');
        if (fields.size() < 5) continue;
        BackupEntry entry;
        entry.sha = fields[0].toString();
        entry.size = readNumber(fields[1]);
        entry.mtime = readNumber(fields[2]);
        entry.verified = readNumber(fields[3]);
        // The path is everything after the fourth tab, tabs of its own included.
        const qsizetype start =
            fields[0].size() + fields[1].size() + fields[2].size() + fields[3].size() + 4;
        entry.rel = line.mid(start).toString();
        read.insert(entry.rel, entry);
    }
    return read;
}

QByteArray BackupManifest::serialized() const {
    QString text = header + u'\n';
    for (const BackupEntry& e : entries) {
        text += e.sha + u'\t' + QString::number(e.size) + u'\t' + QString::number(e.mtime) + u'\t' +
                QString::number(e.verified) + u'\t' + e.rel + u'\n';
    }
    return text.toUtf8();
}

void BackupManifest::save() const {
    QSaveFile file(path_); // a temporary file renamed over the manifest once it is complete
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(serialized());
    file.commit();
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
    // O_APPEND: each line lands at the end even with another writer, and nothing is truncated.
    const int fd =
        ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n <= 0) break;
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
}
