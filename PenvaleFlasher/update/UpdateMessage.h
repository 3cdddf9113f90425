// Thin wrappers of the core: the message a release's signature covers, its signature check,
// and the order of version texts.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace UpdateMessage {

// The message a release's signature covers, built in a 256-byte buffer; none when it does not
// fit or the core refuses the fields.
std::optional<QByteArray> build(const QString& platform, const QString& channel,
                                const QString& version, const QString& sha256, int64_t size);

// True only when signature (64 bytes) is valid for message under publicKey (32 bytes).
bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

// 1 when a is newer than b, -1 when older, 0 when equal in the core's order.
int compareVersions(const QString& a, const QString& b);

} // namespace UpdateMessage
