/*
 * Makes Ed25519 key pairs from random seeds, keeps them as hex text files, and signs messages with
 * them. generate writes the seed and the public key; load reads only the seed and derives the
 * whole pair again, which sign then takes. libsodium must have been started before any of this is
 * called.
 */
#include "Keys.h"

#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Keys {

namespace {

// O_EXCL makes the open fail when the file exists, so an earlier key is not replaced. The mode is
// given at creation, so the private key has no moment with wider permissions.
bool writeNew(const QString& path, const QByteArray& text, mode_t mode, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        error = path + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    if (!ok) error = path + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

} // namespace

std::optional<QString> generate(const QString& keyFile, QByteArray& publicKey) {
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(seed.data(), size_t(seed.size()));
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0'), sk(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pk.data()),
                             reinterpret_cast<unsigned char*>(sk.data()),
                             reinterpret_cast<const unsigned char*>(seed.constData()));
    QString error;
    QByteArray secretText = seed.toHex() + '\n';
    // The public file is tried only once the private one is written.
    const bool wrote = writeNew(keyFile, secretText, 0600, error) &&
                       writeNew(keyFile + u".pub"_s, pk.toHex() + '\n', 0644, error);
    // The buffers are wiped before the result is looked at, so failure and success both pass here.
    // sodium_memzero is used because a plain memset of memory no longer read may be optimised
    // away.
    sodium_memzero(seed.data(), size_t(seed.size()));
    sodium_memzero(sk.data(), size_t(sk.size()));
    sodium_memzero(secretText.data(), size_t(secretText.size()));
    if (!wrote) return error;
    // Set only after both files are written; on failure the caller's value stays untouched.
    publicKey = pk;
    return std::nullopt;
}

std::optional<Pair> load(const QString& keyFile, QString& error) {
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = keyFile + u": "_s + file.errorString();
        return std::nullopt;
    }
    // A key file holds 64 hex digits and a line break, 65 bytes, so 256 leaves room for stray
    // white space, which trimmed removes.
    QByteArray text = file.read(256).trimmed();
    QByteArray seed = QByteArray::fromHex(text);
    sodium_memzero(text.data(), size_t(text.size()));
    // fromHex skips characters that are not hex digits, so the length of the result is what
    // decides.
    if (seed.size() != crypto_sign_SEEDBYTES) {
        error = keyFile + u": not a pv-release private key"_s;
        return std::nullopt;
    }
    Pair pair{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'),
              QByteArray(crypto_sign_SECRETKEYBYTES, '\0')};
    // The derivation is deterministic: the same seed gives the pair that generate made.
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                             reinterpret_cast<unsigned char*>(pair.secretKey.data()),
                             reinterpret_cast<const unsigned char*>(seed.constData()));
    sodium_memzero(seed.data(), size_t(seed.size()));
    return pair;
}

QByteArray sign(const Pair& pair, const QByteArray& message) {
    QByteArray signature(crypto_sign_BYTES, '\0');
    // No length is asked for, because a detached signature has the fixed size crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         size_t(message.size()),
                         reinterpret_cast<const unsigned char*>(pair.secretKey.constData()));
    return signature;
}

} // namespace Keys
