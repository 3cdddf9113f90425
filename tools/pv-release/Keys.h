// Ed25519 key files of pv-release: the private key is its 32-byte seed in hex, in a file of
// mode 0600; the public key is 64 hex digits in a file of its own.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Keys {

struct Pair {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes, libsodium's form (seed and public key)
};

// A new pair written to keyFile (never overwriting) and keyFile + ".pub". Error text on failure.
std::optional<QString> generate(const QString& keyFile, QByteArray& publicKey);

// The pair whose seed keyFile holds.
std::optional<Pair> load(const QString& keyFile, QString& error);

// A detached Ed25519 signature (64 bytes).
QByteArray sign(const Pair& pair, const QByteArray& message);

} // namespace Keys
