#include "history/History.h"

#include <QByteArray>
#include <QDateTime>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int32_t docListBytes = 65536;
constexpr int32_t maxDiffRows = 8192;

// Texts from the core are UTF-8; bad sequences are replaced, not refused.
QString fromCore(const char* text) {
    return QString::fromUtf8(text);
}

// A fixed-size text field of a record, read up to its NUL and never past its end.
template <size_t N>
QString fromField(const char (&field)[N]) {
    return QString::fromUtf8(field, static_cast<qsizetype>(qstrnlen(field, N)));
}

// One byte more than the largest file the core reads, so a text of exactly 4 MiB is not cut.
QByteArray textBuffer() {
    return QByteArray(History::maxTextBytes + 1, '\0');
}

// The text in a filled buffer, when the core reported at least one byte.
QString textRead(int32_t result, const QByteArray& buffer) {
    return result >= 1 ? fromCore(buffer.constData()) : QString();
}

// What the core sees of a text: its UTF-8 bytes up to the first NUL.
QByteArray coreBytes(const QString& text) {
    QByteArray bytes = text.toUtf8();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    return bytes;
}

DocVersion versionFrom(const pv_history_entry& entry) {
    // The kind is one byte; as a character it is read as Latin-1.
    const QChar kind = QChar::fromLatin1(static_cast<char>(entry.kind & 0xFF));
    return {entry.id,
            entry.parent,
            kind,
            entry.length,
            fromField(entry.file),
            fromField(entry.when),
            fromField(entry.tag)};
}

} // namespace

std::unique_ptr<History> History::open(const QString& root, const QString& doc, PvError& error) {
    int32_t code = 0;
    pv_history* handle =
        pv_history_open(root.toUtf8().constData(), doc.toUtf8().constData(), &code);
    if (!handle) {
        // -9 and anything unnamed mean the log could not be read.
        const bool named = code < 0 && code > rawValue(PvError::noHistory);
        error = named ? static_cast<PvError>(code) : PvError::noHistory;
        return nullptr;
    }
    error = PvError::ok;
    return std::unique_ptr<History>(new History(handle));
}

History::History(pv_history* handle)
    : handle_(handle) {}

QList<DocVersion> History::versions() const {
    const int32_t count = pv_history_count(handle_.get());
    QList<DocVersion> versions;
    versions.reserve(count);
    for (int32_t index = 0; index < count; ++index) {
        pv_history_entry entry{};
        if (pv_history_get(handle_.get(), index, &entry) == 0) versions.append(versionFrom(entry));
    }
    return versions;
}

QString History::read(int32_t version) const {
    if (!handle_) return {};
    QByteArray buffer = textBuffer();
    const int32_t result =
        pv_version_read(handle_.get(), version, buffer.data(), static_cast<int32_t>(buffer.size()));
    return textRead(result, buffer);
}

PvError History::revert(int32_t to) const {
    if (!handle_) return PvError::badArgument;
    const QByteArray when =
        QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s).toUtf8();
    const int32_t result = pv_pvv_revert(handle_.get(), to, when.constData());
    return pvErrorFromRaw(result).value_or(PvError::io);
}

QStringList History::documents(const QString& root) {
    QByteArray buffer(docListBytes, '\0');
    if (pv_pvv_docs(root.toUtf8().constData(), buffer.data(), docListBytes) < 1) return {};
    return fromCore(buffer.constData()).split(u'\n', Qt::SkipEmptyParts);
}

QString History::liveDocument(const QString& root, const QString& doc) {
    QByteArray buffer = textBuffer();
    const int32_t result = pv_doc_read(root.toUtf8().constData(), doc.toUtf8().constData(),
                                       buffer.data(), static_cast<int32_t>(buffer.size()));
    return textRead(result, buffer);
}

QList<DiffRow> History::diff(const QString& a, const QString& b) {
    const QByteArray first = coreBytes(a);
    const QByteArray second = coreBytes(b);
    std::vector<pv_diff_row> rows(maxDiffRows, pv_diff_row{});
    const int32_t count =
        pv_diff(first.constData(), static_cast<int32_t>(first.size()), second.constData(),
                static_cast<int32_t>(second.size()), rows.data(), maxDiffRows);
    if (count < 1) return {};
    QList<DiffRow> result;
    result.reserve(count);
    for (int32_t i = 0; i < count && i < maxDiffRows; ++i) {
        const pv_diff_row& row = rows[i];
        const DiffOp op = row.op >= 0 && row.op <= 3 ? static_cast<DiffOp>(row.op) : DiffOp::equal;
        result.append({op, row.a_line, row.b_line});
    }
    return result;
}
