// The Linux code signature of a bundle: the file "signature" at the bundle's top holds a
// manifest of every entry (path, type, mode, SHA-256), the team's Ed25519 public key, and that
// key's signature over the SHA-256 of the manifest:
//
//   PenvaleBundle/1
//   key <64 hex>
//   dir 755 bin
//   file 755 <64 hex> <size> bin/PenvaleFlasher
//   link 777 <target> lib/libexample.so
//   signature <128 hex>
//
// Entries are sorted by path (bytewise), paths are relative and "/"-separated; a file's size is
// in bytes, so an archive can be held to it while it is unpacked. The signed bytes are every
// line but the last. Shared by the verifier and pv-release, which writes it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace BundleManifest {

inline constexpr char fileName[] = "signature";
inline constexpr char header[] = "PenvaleBundle/1";

// The manifest of the bundle as it is on disk, every entry but the signature file, for the
// given 32-byte public key. None when an entry cannot be listed (unreadable, a name with a line
// break or other control character, a device or other special file).
std::optional<QByteArray> describe(const QString& bundle, const QByteArray& publicKey);

struct Signed {
    QByteArray manifest;  // the signed lines
    QByteArray publicKey; // 32 bytes
    QByteArray signature; // 64 bytes
};

// The bundle's signature file, split; none when it is missing or not of this form.
std::optional<Signed> read(const QString& bundle);

// The signature file's text split, when its signature holds with the key it names, that key
// is one the application trusts at all (see SigningKey.h) and entries() reads every line. Says
// nothing about the bundle.
std::optional<Signed> parseVerified(const QByteArray& text);

// One entry of a manifest as it lists it.
struct Entry {
    char kind = 0;     // 'd', 'f' or 'l'
    QByteArray mode;   // octal
    int64_t size = 0;  // a file's
    QByteArray target; // a link's
};
// The entries of a manifest by path; none when a line is not of the form above or its path is
// empty, absolute, has an empty, "." or ".." component, or holds a control character.
std::optional<std::map<QByteArray, Entry>> entries(const QByteArray& manifest);

// The signature file's text for a manifest and its signature.
QByteArray compose(const QByteArray& manifest, const QByteArray& signature);

// What is signed: the SHA-256 of the manifest.
QByteArray digest(const QByteArray& manifest);

// The team a key stands for: the first 16 hex digits of its SHA-256.
QString team(const QByteArray& publicKey);

} // namespace BundleManifest
