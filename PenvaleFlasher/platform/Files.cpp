#include "platform/Files.h"

#include "platform/Sha256.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr size_t hashPiece = 64 * 1024;

QString hex(const Sha256Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    QString text(64, Qt::Uninitialized);
    for (int i = 0; i < 32; i++) {
        text[2 * i] = QLatin1Char(digits[digest[i] >> 4]);
        text[2 * i + 1] = QLatin1Char(digits[digest[i] & 15]);
    }
    return text;
}

ssize_t readSome(int fd, char* buffer, size_t size) {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

std::optional<QString> sha256Of(int fd, bool fromDisk) {
    if (fromDisk) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 sha;
    const std::unique_ptr<char[]> buffer(new char[hashPiece]);
    for (;;) {
        const ssize_t n = readSome(fd, buffer.get(), hashPiece);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        sha.add(buffer.get(), size_t(n));
    }
    return hex(sha.finish());
}

std::optional<QString> fileSha256(const QString& path, bool fromDisk) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<QString> sha = sha256Of(fd, fromDisk);
    ::close(fd);
    return sha;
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

bool replaceFile(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes.constData(), size_t(bytes.size())) && ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    flushFolder(QFileInfo(path).path());
    return true;
}

bool appendToFile(const QString& path, const QByteArray& bytes) {
    // O_APPEND: each write lands at the end even with another writer, and nothing is truncated.
    // A link at path is not followed and a FIFO does not hold the open: only a regular file
    // there is appended to.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const bool ok = writeAll(fd, bytes.constData(), size_t(bytes.size())) && ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool flushFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace Platform
