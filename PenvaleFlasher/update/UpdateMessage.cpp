/*
 * Passes Qt values to the C core and turns its results back into Qt types, keeping no state
 * between calls.
 */
#include "update/UpdateMessage.h"

#include "pv_core.h"

namespace UpdateMessage {

std::optional<QByteArray> build(const QString& platform, const QString& channel,
                                const QString& version, const QString& sha256, int64_t size) {
    QByteArray buffer(256, '\0');
    // Each toUtf8() temporary lives until this whole call ends, which keeps its pointer valid;
    // storing only the constData() pointers beforehand would leave them dangling.
    const int32_t rc = pv_update_message(
        platform.toUtf8().constData(), channel.toUtf8().constData(), version.toUtf8().constData(),
        sha256.toUtf8().constData(), size, buffer.data(), int32_t(buffer.size()));
    if (rc != PV_OK) return std::nullopt;
    return QByteArray(buffer.constData()); // up to the NUL
}

// The message goes to the core without a length, so it should be text with no NUL inside, as
// build() returns it.
bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey) {
    // The core reads exactly 64 and 32 bytes; anything shorter would be read past its end.
    if (signature.size() != 64 || publicKey.size() != 32) return false;
    return pv_update_verify(message.constData(),
                            reinterpret_cast<const uint8_t*>(signature.constData()),
                            reinterpret_cast<const uint8_t*>(publicKey.constData())) == 1;
}

int compareVersions(const QString& a, const QString& b) {
    return pv_version_compare(a.toUtf8().constData(), b.toUtf8().constData());
}

} // namespace UpdateMessage
