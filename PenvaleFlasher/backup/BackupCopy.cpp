#include "backup/BackupCopy.h"

#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Backup::detail {

namespace {

constexpr size_t copyPiece = 256 * 1024;
// Room left in a 255-byte file name for ".~" and ".XXXXXX.tmp".
constexpr qsizetype nameRoom = 200;

class Fd {
public:
    explicit Fd(int fd = -1)
        : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false when the close itself reports a failure (a late write error).
    bool reset() {
        if (fd_ < 0) return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
};

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

int openForReading(const QString& path, const Environment& environment) {
    if (environment.failRead && environment.failRead(path)) {
        errno = EIO;
        return -1;
    }
    return ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

ssize_t readSome(int fd, char* buffer, size_t size) {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// The name part of the temporary file, shortened (whole characters) to fit a file name.
QString shortened(QString name) {
    while (name.toUtf8().size() > nameRoom) name.chop(1);
    return name;
}

// Writes src into a new temporary file beside dst, flushes it to the disk and drops its cached
// pages. Returns the temporary file's path, or empty when any step failed (nothing is left).
QString writeTemporary(const QString& src, const QString& dst, const timespec& mtime,
                       const Environment& environment) {
    Fd in(openForReading(src, environment));
    struct stat info;
    if (!in.valid() || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    QByteArray pattern = temporaryPattern(dst);
    Fd out(::mkostemps(pattern.data(), 4, O_CLOEXEC));
    if (!out.valid()) return {};
    const QString temporary = QFile::decodeName(pattern);
    const auto fail = [&] {
        out.reset();
        ::unlink(pattern.constData());
        return QString();
    };

    const std::unique_ptr<char[]> buffer(new char[copyPiece]);
    int64_t written = 0;
    for (;;) {
        const ssize_t n = readSome(in.get(), buffer.get(), copyPiece);
        if (n < 0) return fail();
        if (n == 0) break;
        if (!Platform::writeAll(out.get(), buffer.get(), size_t(n))) return fail();
        written += n;
        if (environment.failWrite && environment.failWrite(temporary, written)) return fail();
    }
    // Owner read and write always; group and others may read what they could on the drive.
    ::fchmod(out.get(), (info.st_mode & 0644) | 0600);
    const timespec times[2] = {mtime, mtime};
    ::futimens(out.get(), times); // a copy with the wrong time is copied again: harmless
    if (::fdatasync(out.get()) != 0) return fail();
    ::posix_fadvise(out.get(), 0, 0, POSIX_FADV_DONTNEED);
    if (!out.reset()) {
        ::unlink(pattern.constData());
        return {};
    }
    return temporary;
}

// One attempt: a proven temporary copy renamed over dst. A failed attempt removes only its
// own temporary file, so the copy that was there stays as it was.
bool attempt(const QString& src, const QString& dst, const timespec& mtime, const QString& expected,
             const Environment& environment) {
    std::error_code ec;
    std::filesystem::create_directories(native(QFileInfo(dst).path()).constData(), ec);
    if (ec) return false;
    const QString temporary = writeTemporary(src, dst, mtime, environment);
    if (temporary.isEmpty()) return false;
    const QByteArray temporaryPath = native(temporary);
    if (hashFile(temporary, true, environment) != expected ||
        ::rename(temporaryPath.constData(), native(dst).constData()) != 0) {
        ::unlink(temporaryPath.constData());
        return false;
    }
    return true;
}

} // namespace

Stamp stampOf(const QString& path) {
    struct stat info;
    if (::lstat(native(path).constData(), &info) != 0) return {0, {LONG_MIN, 0}};
    return {int64_t(info.st_size), info.st_mtim};
}

std::optional<QString> hashFile(const QString& path, bool fromDisk,
                                const Environment& environment) {
    Fd in(openForReading(path, environment));
    if (!in.valid()) return std::nullopt;
    return Platform::sha256Of(in.get(), fromDisk);
}

QByteArray temporaryPattern(const QString& dst) {
    const QFileInfo info(dst);
    return native(info.path() + u"/.~"_s + shortened(info.fileName()) + u".XXXXXX.tmp"_s);
}

std::optional<QString> copyVerified(const QString& src, const QString& dst, const timespec& mtime,
                                    const Environment& environment, QString* failure) {
    const QString name = QFileInfo(src).fileName();
    const std::optional<QString> expected = hashFile(src, false, environment);
    if (!expected) {
        *failure = name + u" (could not read it on the drive)"_s;
        return std::nullopt;
    }
    for (int i = 0; i < 2; i++) {
        if (attempt(src, dst, mtime, *expected, environment)) return expected;
        std::this_thread::sleep_for(environment.retryPause);
    }
    *failure = name + u" (what arrived did not match what was sent)"_s;
    return std::nullopt;
}

} // namespace Backup::detail
