// What the application does with whole files: fingerprint them, replace them so that a reader
// never meets half of one, append to a log that is never rewritten, and make a folder's new
// entries durable. Every place that needs one of these calls it here.
#pragma once

#include "platform/Sha256.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace Platform {

// SHA-256 of the content read from fd (from its current position to the end) as 64 lower-case
// hex digits, with the bulk routine of platform/Sha256; none when a read fails, since a fingerprint
// of part of a file proves nothing. From ReadFrom::disk what is hashed comes from the disk, not
// from memory: read past the cache (O_DIRECT) where the file system allows it and fd is at the
// start, else after the file's cached pages are dropped. The descriptor stays open.
enum class ReadFrom { cache, disk };
std::optional<QString> sha256Of(int fd, ReadFrom from = ReadFrom::cache);

// A digest as 64 lower-case hex digits.
QString hexDigest(const Sha256Digest& digest);
// The same as bytes, as a manifest line carries them.
std::string hexDigestBytes(const Sha256Digest& digest);

// The same for the file at path (a link at path is not followed); none when it cannot be opened.
std::optional<QString> fileSha256(const QString& path, ReadFrom from = ReadFrom::cache);

// Replaces the file at path with bytes: a temporary file beside it, flushed to the disk, renamed
// over it, and the folder flushed. False on any failure, and then the old file stays whole and
// no temporary file is left.
bool replaceFile(const QString& path, const QByteArray& bytes);
// The same for the file name in the folder open at dirfd; the temporary is name + ".XXXXXX".
bool replaceFileBeneath(int dirfd, const QString& name, const QByteArray& bytes);
// The same with the content written by write(fd) a piece at a time, so that a large file never
// has to be whole in memory; write returns false on a failed write.
bool replaceFileBeneath(int dirfd, const QString& name, const std::function<bool(int fd)>& write);

// Appends bytes at the end of the file (created with mode 0644 when missing) in one write, and
// flushes it once. Never truncates or rewrites: a file that cannot be opened for appending is
// left as it is, and a link, FIFO or device at path is neither followed nor written. False with
// errno (EINVAL: something that is no regular file is at the name).
bool appendToFile(const QString& path, const QByteArray& bytes);
bool appendBeneath(int dirfd, const QString& rel, const QByteArray& bytes);

// Flushes a folder, which makes the entries renamed into it durable.
bool flushFolder(const QString& folder);
// The same for the folder open at dirfd.
bool flushFolder(int dirfd);

// Reads up to size bytes from fd, going on after interruptions: read(2)'s count, 0 at the end, -1
// with errno on a failed read.
ssize_t readSome(int fd, char* buffer, size_t size);
// The same at offset, leaving fd's position where it was.
ssize_t readSomeAt(int fd, char* buffer, size_t size, off_t offset);
// Writes all of bytes to fd, going on after interruptions; false on a failed write.
bool writeAll(int fd, const char* data, size_t size);

} // namespace Platform

// Opening files below a folder that someone else may have written (a drive, a synced backup
// folder). rel is relative to the folder open at dirfd, "/" between components; an empty,
// absolute or "."/".." component is refused (EXDEV), and so is a link at any component
// (ELOOP or ENOTDIR), so nothing reached this way lies outside the folder.
namespace Platform {

// openat of rel below dirfd with flags (O_CLOEXEC and O_NOFOLLOW are added) and mode. Uses
// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or a walk with O_NOFOLLOW | O_DIRECTORY
// on every component where the kernel lacks it. -1 with errno on failure.
int openBeneath(int dirfd, const QString& rel, int flags, unsigned mode = 0);

// The same walk, component by component, always: what openBeneath falls back to, also for a
// path longer than the kernel takes whole.
int openBeneathByWalk(int dirfd, const QString& rel, int flags, unsigned mode = 0);

// A regular file opened (for reading unless flags say otherwise: O_WRONLY, O_CREAT, O_APPEND
// ...) without blocking on a FIFO or a device and without following a link: below dirfd, or at
// path (a link before the last component of path is followed). Every file a backup opens in a
// folder that others write is opened this way. -1 with errno (EISDIR for a folder, EINVAL for
// anything else that is not a regular file).
int openRegularBeneath(int dirfd, const QString& rel, int flags = 0, unsigned mode = 0);
// The same with what fstat tells of the file opened (for reading, with flags such as O_DIRECT).
int openRegularBeneath(int dirfd, const QString& rel, struct ::stat& info, int flags);
int openRegular(const QString& path);

// The folder rel below dirfd, made with its missing parents (mode 0755), opened as a folder;
// rel empty opens dirfd's folder again. -1 with errno when a component is no folder or a link.
int makeFoldersBeneath(int dirfd, const QString& rel);

// What is at rel below dirfd, as lstat tells it (a link at the last component is described,
// not followed); false with errno when it is missing (ENOENT) or a link before the last
// component stands in the way (ELOOP).
bool statBeneath(int dirfd, const QString& rel, struct ::stat& info);

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1)
        : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept
        : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; false when the close itself reports a failure (a late write error).
    bool reset();

private:
    int fd_;
};

} // namespace Platform

// One system call each, on a name in a folder kept open (dirfd) or on an open file, for code
// that holds its folders open (the backup engine). Nothing is walked or checked beyond what
// the call does: false or -1 with the call's own errno.
namespace Platform {

// The folder at path (a link on the way is followed: the caller named it).
int openFolder(const QString& path);
// The folder name in dirfd's folder; a link at name is not followed (ELOOP or ENOTDIR).
int openFolderIn(int dirfd, const char* name);
// Makes the folder name (mode 0755) in dirfd's folder; EEXIST when something is at the name.
bool makeFolderIn(int dirfd, const char* name);
// A second descriptor of fd's open file, closed on exec.
int duplicate(int fd);

// A new file name in dirfd's folder opened with flags (O_WRONLY or O_RDWR) and mode: never one
// that was there (EEXIST), never through a link.
int createFileIn(int dirfd, const char* name, int flags, unsigned mode);
// A file with no name for reading and writing, gone with its last descriptor: in dirfd's
// folder where its file system has them, else (or with dirfd -1) in memory, labelled label.
int openUnnamedFile(int dirfd, const char* label);
// Removes the file (not a folder) name in dirfd's folder.
bool removeFileIn(int dirfd, const char* name);
// Renames from to to in dirfd's folder, over what is at to.
bool renameIn(int dirfd, const char* from, const char* to);
// The same never over anything: EEXIST when to is taken.
bool renameWithoutReplacingIn(int dirfd, const char* from, const char* to);

// What is at path below dirfd as lstat tells it: a link at the last component is described,
// links before it are followed (statBeneath follows none).
bool statIn(int dirfd, const char* path, struct ::stat& info);
// The same for a path of its own.
bool statPath(const QString& path, struct ::stat& info);
// What fstat tells of the open file.
bool statOf(int fd, struct ::stat& info);
// Whether fd reads past the cache (is open with O_DIRECT).
bool readsPastCache(int fd);

// Back to the start of fd.
bool seekToStart(int fd);
// Flushes fd's content to the disk, and of its metadata what reading it back needs.
bool flushData(int fd);
// Sets the permission bits of the open file.
bool setPermissions(int fd, unsigned mode);
// Sets the open file's access and modification times (UTIME_NOW: now).
bool setTimes(int fd, const timespec& accessed, const timespec& modified);
// Tells the kernel that fd is read from start to end, so that it reads further ahead.
void adviseSequential(int fd);
// Drops fd's pages from the cache (written ones once flushed), so they take no memory.
void dropCache(int fd);

// An exclusive lock on the file at path (made with mode 0600 when missing, never through a
// link): the descriptor that holds it until it is closed. -1 with errno, EWOULDBLOCK when
// LockWait::no finds another holder.
enum class LockWait { no, yes };
int lockFile(const QString& path, LockWait wait);

} // namespace Platform
