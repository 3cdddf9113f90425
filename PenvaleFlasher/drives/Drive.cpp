/*
 * Opens a drive through the C core, copies its summary and day rows into members once, and keeps
 * the handle for exports, signatures and keys. Paths go in as UTF-8, texts come back in
 * NUL-terminated buffers. The handle is never null in a Drive, because open() constructs one only
 * after the core gave a handle.
 */
#include "drives/Drive.h"

#include <QByteArray>

#include <vector>

namespace {

QByteArray corePath(const QString& root) {
    return root.toUtf8();
}

} // namespace

std::unique_ptr<Drive> Drive::open(const QString& root, PvError& error) {
    int32_t code = 0;
    pv_drive* handle = pv_open(corePath(root).constData(), &code);
    if (!handle) {
        error = pvErrorFromRaw(code).value_or(PvError::io);
        // A failed open with code 0 would otherwise read as success.
        if (error == PvError::ok) error = PvError::io;
        return nullptr;
    }
    error = PvError::ok;
    return std::unique_ptr<Drive>(new Drive(handle));
}

Drive::Drive(pv_drive* handle)
    : handle_(handle) {
    pv_summary_get(handle, &summary_);
    if (summary_.day_count == 0) return;
    const int32_t capacity = static_cast<int32_t>(summary_.day_count);
    std::vector<pv_day> days(summary_.day_count, pv_day{});
    const int32_t got = pv_days_get(handle, days.data(), capacity);
    // got can be below the capacity, or negative; only the rows reported are copied, so a failed
    // read leaves the list empty.
    days_.reserve(got > 0 ? got : 0);
    for (int32_t i = 0; i < got; ++i) days_.append({days[i].day, days[i].words, days[i].secs});
}

bool Drive::isDrive(const QString& root) {
    return pv_is_drive(corePath(root).constData()) != 0;
}

PvError Drive::provision(const QString& root, Existing existing) {
    const int32_t code =
        pv_provision(corePath(root).constData(), existing == Existing::replace ? 1 : 0);
    return pvErrorFromRaw(code).value_or(PvError::io);
}

QString Drive::exportJSON() const {
    // Without a buffer the call only gives the length. The NUL needs one byte more: 100 bytes of
    // JSON take a buffer of 101.
    const int32_t length = pv_export_json(handle_.get(), nullptr, 0);
    if (length < 1) return {};
    QByteArray buffer(length + 1, '\0');
    pv_export_json(handle_.get(), buffer.data(), length + 1);
    return QString::fromUtf8(buffer.constData()); // up to the NUL
}

QString Drive::signUpload(const QString& timestamp, const QByteArray& body) const {
    // Room for 64 digits and the NUL, zeroed so that a buffer left untouched reads as empty text.
    char signature[65] = {};
    pv_sign_upload(handle_.get(), timestamp.toUtf8().constData(), body.constData(),
                   static_cast<int32_t>(body.size()), signature);
    return QString::fromLatin1(signature); // up to the NUL: empty when refused
}

QString Drive::id() const {
    char id[33] = {};
    pv_drive_id_hex(handle_.get(), id);
    return QString::fromLatin1(id);
}

QString Drive::uploadKey() const {
    char key[65] = {};
    pv_upload_key_hex(handle_.get(), key);
    return QString::fromLatin1(key);
}
