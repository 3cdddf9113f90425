#include "platform/Files.h"

#include "platform/Sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr size_t hashPiece = 64 * 1024;

} // namespace

std::string hexDigestBytes(const Sha256Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text(64, '0');
    for (size_t i = 0; i < 32; i++) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    return text;
}

QString hexDigest(const Sha256Digest& digest) {
    return QString::fromLatin1(hexDigestBytes(digest));
}

namespace {

// The rest of fd hashed a piece at a time into sha; false on a failed read (errno says why).
bool hashRest(int fd, char* buffer, Sha256& sha) {
    for (;;) {
        const ssize_t n = readSome(fd, buffer, hashPiece);
        if (n < 0) return false;
        if (n == 0) return true;
        sha.add(buffer, size_t(n));
    }
}

// Read past the cache where the file system allows it (O_DIRECT): what is hashed then comes
// from the disk without the cost of dropping every cached page first, and what is cached stays.
// 1 when hashed, -1 when a read failed, 0 when the file system will not read so.
int hashDirect(int fd, char* buffer, Sha256& sha) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::lseek(fd, 0, SEEK_CUR) != 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0)
        return 0;
    const bool hashed = hashRest(fd, buffer, sha);
    const int error = errno;
    ::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
    if (hashed) return 1;
    if (error != EINVAL) return -1;
    // Some file systems take the flag and refuse the read: start again through the cache.
    sha.finish();
    return seekToStart(fd) ? 0 : -1;
}

} // namespace

std::optional<QString> sha256Of(int fd, ReadFrom from) {
    const bool fromDisk = from == ReadFrom::disk;
    constexpr size_t alignment = 4096; // what a direct read's buffer must be aligned to
    const std::unique_ptr<char, decltype(&std::free)> buffer(
        static_cast<char*>(std::aligned_alloc(alignment, hashPiece)), &std::free);
    if (!buffer) return std::nullopt;
    Sha256 sha;
    if (const int direct = fromDisk ? hashDirect(fd, buffer.get(), sha) : 0; direct != 0)
        return direct > 0 ? std::optional(hexDigest(sha.finish())) : std::nullopt;
    if (fromDisk) dropCache(fd);
    adviseSequential(fd);
    if (!hashRest(fd, buffer.get(), sha)) return std::nullopt;
    return hexDigest(sha.finish());
}

std::optional<QString> fileSha256(const QString& path, ReadFrom from) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<QString> sha = sha256Of(fd, from);
    ::close(fd);
    return sha;
}

ssize_t readSome(int fd, char* buffer, size_t size) {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

namespace {

// The folder holding path, opened (a link on the way is followed: the caller named it).
Fd folderOf(const QString& path) {
    return Fd(openFolder(QFileInfo(path).path()));
}

// A new file "name.XXXXXX" in the folder, six letters or digits of our choosing.
int createBeside(int dirfd, const QByteArray& name, QByteArray* created) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; tries++) {
        QByteArray suffix(6, 'X');
        for (char& c : suffix)
            c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        *created = name + '.' + suffix;
        const int fd = createFileIn(dirfd, created->constData(), O_WRONLY, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

bool replaceFile(const QString& path, const QByteArray& bytes) {
    const Fd folder = folderOf(path);
    return folder.valid() && replaceFileBeneath(folder.get(), QFileInfo(path).fileName(), bytes);
}

bool replaceFileBeneath(int dirfd, const QString& name, const QByteArray& bytes) {
    return replaceFileBeneath(dirfd, name, [&bytes](int fd) {
        return writeAll(fd, bytes.constData(), size_t(bytes.size()));
    });
}

bool replaceFileBeneath(int dirfd, const QString& name, const std::function<bool(int fd)>& write) {
    const QByteArray target = QFile::encodeName(name);
    QByteArray temporary;
    const int fd = createBeside(dirfd, target, &temporary);
    if (fd < 0) return false;
    bool ok = write(fd) && flushData(fd);
    ok = ::close(fd) == 0 && ok;
    if (!ok || !renameIn(dirfd, temporary.constData(), target.constData())) {
        removeFileIn(dirfd, temporary.constData());
        return false;
    }
    flushFolder(dirfd);
    return true;
}

bool appendToFile(const QString& path, const QByteArray& bytes) {
    const Fd folder = folderOf(path);
    return folder.valid() && appendBeneath(folder.get(), QFileInfo(path).fileName(), bytes);
}

bool appendBeneath(int dirfd, const QString& rel, const QByteArray& bytes) {
    // O_APPEND: each write lands at the end even with another writer, and nothing is truncated.
    Fd fd(openRegularBeneath(dirfd, rel, O_WRONLY | O_APPEND | O_CREAT, 0644));
    if (!fd.valid()) return false;
    const bool ok =
        writeAll(fd.get(), bytes.constData(), size_t(bytes.size())) && flushData(fd.get());
    return fd.reset() && ok;
}

bool flushFolder(const QString& folder) {
    const Fd fd(openFolder(folder));
    return fd.valid() && flushFolder(fd.get());
}

} // namespace Platform
