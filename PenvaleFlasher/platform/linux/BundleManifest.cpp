/*
 * Writes and reads the signed manifest of a bundle. describe() walks the folder, sorts the paths
 * and makes a line of each; compose() adds the signature line. In the other direction split() cuts
 * a text apart, and parseVerified() checks the key and the signature over digest() before
 * entries() interprets the lines. read() stops after the cutting, so what it returns is not yet
 * verified. Writer and reader share namesBelowTop(), so both hold paths to the same rule.
 */
#include "platform/linux/BundleManifest.h"

#include "common/SigningKey.h"
#include "platform/Files.h"
#include "platform/Sha256.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace BundleManifest {

namespace {

QByteArray sha256(const QByteArray& bytes) {
    const Platform::Sha256Digest digest =
        Platform::Sha256::of(bytes.constData(), size_t(bytes.size()));
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()));
}

QByteArray octal(mode_t mode) {
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100755
    // becomes "755".
    return QByteArray::number(uint(mode & 07777), 8);
}

// A path an entry may have: relative, below the bundle's top, each component a real name, and no
// control character that could pass for a line's end or change what a terminal shows.
bool namesBelowTop(const QByteArray& path) {
    if (path.isEmpty()) return false;
    // A leading, doubled or trailing slash yields an empty component, so "/bin", "a//b" and "bin/"
    // all fail this one test.
    for (const QByteArray& component : path.split('/'))
        if (component.isEmpty() || component == "." || component == "..") return false;
    // Without the cast, the bytes of a UTF-8 name from 0x80 up would be negative where char is
    // signed, and would be refused as control characters.
    return std::none_of(path.begin(), path.end(),
                        [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; });
}

// One line for the entry at relative path rel, or none when it cannot be described.
std::optional<QByteArray> line(const QByteArray& root, const QByteArray& rel) {
    const QByteArray full = root + '/' + rel;
    struct stat st;
    // lstat describes a link itself rather than what it points to.
    if (::lstat(full.constData(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return "dir " + octal(st.st_mode) + ' ' + rel;
    if (S_ISREG(st.st_mode)) {
        const std::optional<QString> hex = Platform::fileSha256(QFile::decodeName(full));
        if (!hex) return std::nullopt;
        return "file " + octal(st.st_mode) + ' ' + hex->toLatin1() + ' ' +
               QByteArray::number(qint64(st.st_size)) + ' ' + rel;
    }
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(full.constData(), target.data(), size_t(target.size()));
        // readlink cuts a long target without an error, so a full buffer may hold only part of it
        // and is refused; the longest target accepted is 4095 bytes.
        if (n <= 0 || n >= target.size()) return std::nullopt;
        target.truncate(n);
        // entries() ends the target at the first blank, so a blank inside it would move the rest
        // into the path. The path may hold blanks because it comes last.
        if (target.contains('\n') || target.contains(' ')) return std::nullopt;
        return "link " + octal(st.st_mode) + ' ' + target + ' ' + rel;
    }
    return std::nullopt; // devices, pipes, sockets have no place in a bundle
}

// Every path below root (relative, "/"-separated), folders before what they hold.
bool walk(const QByteArray& root, const QByteArray& prefix, std::vector<QByteArray>& out) {
    const QDir dir(QFile::decodeName(prefix.isEmpty() ? root : root + '/' + prefix));
    if (!dir.exists()) return false;
    // Hidden and System bring in dot files, broken links, pipes and sockets, so that line()
    // describes or refuses them instead of their going unnoticed.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QByteArray rel =
            prefix.isEmpty() ? QFile::encodeName(name) : prefix + '/' + QFile::encodeName(name);
        if (!namesBelowTop(rel)) return false;
        // The signature file cannot contain its own hash. Only the one at the top is skipped; a
        // file of that name in a subfolder is listed like any other.
        if (prefix.isEmpty() && rel == fileName) continue;
        out.push_back(rel);
        struct stat st;
        const QByteArray full = root + '/' + rel;
        // Links to folders are listed but not entered, which keeps the walk inside the bundle and
        // free of loops through links. If lstat fails, the path stays in the list for line() to
        // judge.
        if (::lstat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode) && !walk(root, rel, out))
            return false;
    }
    return true;
}

// The signature file's text cut into the signed lines, the key and the signature.
std::optional<Signed> split(const QByteArray& text) {
    if (!text.endsWith('\n')) return std::nullopt;
    // Searching from size - 2 passes over the final line break, so last is where the last line
    // starts. With a single line the search gives -1 and last becomes 0; the manifest is then
    // empty and fails the key check below.
    const qsizetype last = text.lastIndexOf('\n', text.size() - 2) + 1;
    const QByteArray signatureLine = text.mid(last, text.size() - last - 1);
    Signed result;
    result.manifest = text.left(last);
    // 10 is the length of "signature " and 128 the hex digits of 64 bytes.
    if (!signatureLine.startsWith("signature ") || signatureLine.size() != 10 + 128)
        return std::nullopt;
    result.signature = QByteArray::fromHex(signatureLine.mid(10));
    const QByteArray keyLine = QByteArray(header) + "\nkey ";
    // The size is checked first because the index reaches 64 bytes past the prefix, to the line
    // break that must follow the key's hex digits.
    if (!result.manifest.startsWith(keyLine) || result.manifest.size() < keyLine.size() + 65 ||
        result.manifest[keyLine.size() + 64] != '\n')
        return std::nullopt;
    result.publicKey = QByteArray::fromHex(result.manifest.mid(keyLine.size(), 64));
    // fromHex skips what is not hex, so a damaged line comes out short.
    if (result.publicKey.size() != 32 || result.signature.size() != 64) return std::nullopt;
    return result;
}

} // namespace

std::optional<QByteArray> describe(const QString& bundle, const QByteArray& publicKey) {
    if (publicKey.size() != 32) return std::nullopt;
    const QByteArray root = QFile::encodeName(bundle);
    std::vector<QByteArray> paths;
    if (!walk(root, {}, paths)) return std::nullopt;
    // One moved line changes the digest, so the order must not depend on how QDir lists names. A
    // folder still precedes its contents: "lib" is a prefix of "lib/x".
    std::sort(paths.begin(), paths.end());
    QByteArray manifest = QByteArray(header) + "\nkey " + publicKey.toHex() + '\n';
    for (const QByteArray& rel : paths) {
        const auto entry = line(root, rel);
        if (!entry) return std::nullopt;
        manifest += *entry + '\n';
    }
    return manifest;
}

std::optional<Signed> read(const QString& bundle) {
    QFile file(bundle + u'/' + QLatin1StringView(fileName));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reading at most 64 MiB bounds the memory a huge file can take.
    return split(file.read(64 << 20));
}

std::optional<Signed> parseVerified(const QByteArray& text) {
    std::optional<Signed> found = split(text);
    // The key comes from the same text it signs, so a matching signature proves nothing unless
    // usable() accepts the key.
    if (!found || !SigningKey::usable(found->publicKey)) return std::nullopt;
    const QByteArray hash = digest(found->manifest);
    if (pv_ed25519_verify(hash.constData(), size_t(hash.size()),
                          reinterpret_cast<const uint8_t*>(found->signature.constData()),
                          reinterpret_cast<const uint8_t*>(found->publicKey.constData())) != 1)
        return std::nullopt;
    // A signed line the reader of entries refuses makes the whole file unusable.
    if (!entries(found->manifest)) return std::nullopt;
    return found;
}

std::optional<std::map<QByteArray, Entry>> entries(const QByteArray& manifest) {
    std::map<QByteArray, Entry> out;
    QList<QByteArray> lines = manifest.split('\n');
    // The final line break leaves an empty last element, so the least accepted is three: header,
    // key and that one, a manifest without entries. The loop below stops before it.
    if (lines.size() < 3 || lines[0] != header || !lines[1].startsWith("key ") ||
        !lines.last().isEmpty())
        return std::nullopt;
    for (qsizetype i = 2; i + 1 < lines.size(); ++i) {
        // For "file 755 <hash> 120 bin/my tool" four fields are cut off and "bin/my tool" remains.
        // An unknown kind is cut like a folder and refused by the kind check.
        const QByteArray& text = lines[i];
        // The fields before the path, which may hold blanks.
        const int fields = text.startsWith("file ") ? 4 : 2;
        qsizetype at = 0;
        QList<QByteArray> parts;
        for (int f = 0; f < fields; ++f) {
            const qsizetype blank = text.indexOf(' ', at);
            if (blank < 0) return std::nullopt;
            parts.append(text.mid(at, blank - at));
            at = blank + 1;
        }
        QByteArray path = text.mid(at);
        Entry entry;
        entry.kind = parts[0] == "dir"    ? 'd'
                     : parts[0] == "file" ? 'f'
                     : parts[0] == "link" ? 'l'
                                          : 0;
        if (entry.kind == 0) return std::nullopt;
        entry.mode = parts[1];
        if (entry.kind == 'f') {
            bool ok = false;
            entry.size = parts[3].toLongLong(&ok);
            if (!ok || entry.size < 0) return std::nullopt;
        }
        if (entry.kind == 'l') {
            // After two fields a link still has its target in front of the path: "libexample.so.1
            // lib/libexample.so" splits at the first blank.
            const qsizetype blank = path.indexOf(' ');
            if (blank < 0) return std::nullopt;
            entry.target = path.left(blank);
            path = path.mid(blank + 1);
        }
        if (!namesBelowTop(path)) return std::nullopt;
        // If a path is listed twice, the later line replaces the earlier.
        out[path] = entry;
    }
    return out;
}

QByteArray compose(const QByteArray& manifest, const QByteArray& signature) {
    // The manifest has to end with a line break, as describe() leaves it, or the signature would
    // run on from the last entry and split() would not find it.
    return manifest + "signature " + signature.toHex() + '\n';
}

QByteArray digest(const QByteArray& manifest) {
    return sha256(manifest);
}

QString team(const QByteArray& publicKey) {
    // Sixteen hex digits are the first 8 of the hash's 32 bytes.
    return QString::fromLatin1(sha256(publicKey).toHex().left(16));
}

} // namespace BundleManifest
