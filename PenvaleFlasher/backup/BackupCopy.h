// Copying one file so that a good copy is never lost: the new copy is written beside the old
// one under a hidden temporary name, flushed to the disk, read back from the disk and
// fingerprinted, and only a proven copy is renamed over the old one. Both sides are reached
// below their folder's descriptor without following a link, so a link planted on the drive or
// in the backup folder leads nowhere.
#pragma once

#include "backup/BackupEnvironment.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Platform {
class DiskReads;
}

namespace Backup::detail {

// A drive file's size and modification time, as a run compares them.
struct Stamp {
    int64_t size = 0;
    timespec mtime{};

    // Whole seconds since 1970, the fraction dropped toward zero.
    int64_t seconds() const { return int64_t(mtime.tv_sec); }
};

// One side of a copy: a folder open at fd, and its path (for the environment's fault hooks).
struct Folder {
    int fd = -1;
    QString path;
};

// What went wrong with a copy, in the words of the result's failed list.
struct CopyFailure {
    enum class Kind { none, driveRead, copyWrite, mismatch, changed } kind = Kind::none;
    QString line;
};

// The size and time of rel below the folder (no link followed); a value that cannot be read is
// size 0 and the earliest time.
Stamp stampOf(const Folder& folder, const QString& rel);

// SHA-256 of the regular file rel below the folder, as lower-case hex, opened as the
// environment allows, without following a link and without blocking on a special file. With
// fromDisk what is hashed comes from the disk, not from memory.
std::optional<QString> hashFile(const Folder& folder, const QString& rel, bool fromDisk,
                                const Environment& environment);

// What a re-check finds of the copy rel below the backup folder: nothing (a missing copy), or
// something that is no regular file or lies behind a link (not plain), or a regular file; its
// fingerprint, read from the disk, when it has the size the entry expects and reads whole.
struct CopyLook {
    bool plain = true;
    std::optional<QString> sha;
};
// The disk readers of a run's re-checks, each lent to one thread at a time: a reader's set-up (its
// ring and buffers) is made once a run, not once a batch.
class CopyReaders {
public:
    CopyReaders();
    ~CopyReaders();
    std::unique_ptr<Platform::DiskReads> take(); // a free one, or a new one
    void giveBack(std::unique_ptr<Platform::DiskReads> reads);

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Platform::DiskReads>> free_;
};

// That for each of several copies (at most Platform::DiskReads::capacity), rels[i] expected of
// sizes[i]: the small ones read from the disk side by side with a reader of readers, the others
// one after another.
std::vector<CopyLook> lookAtCopies(const Folder& backup, const std::vector<QString>& rels,
                                   const std::vector<int64_t>& sizes,
                                   const Environment& environment, CopyReaders& readers);

// Copies rel from the drive to the backup with the given modification time and proves the
// copy: the drive file is read once, fingerprinted as it is copied, and must not change while
// it is; the copy is read back from the disk. Returns the fingerprint; or none, with what went
// wrong in *failure.
std::optional<QString> copyVerified(const Folder& drive, const Folder& backup, const QString& rel,
                                    const timespec& mtime, const Environment& environment,
                                    CopyFailure* failure);

// Whether a file name is one of the hidden temporary names a copy is written under:
// ".~NAME.XXXXXX.tmp". Sync clients skip names beginning with ".~".
bool isTemporaryName(const QByteArray& name);

} // namespace Backup::detail
