// Keeps two runs from writing the same backup folder at once: they would write the same copies
// and the same manifest. Inside the process a table of busy folders; across processes (the
// headless run beside the open application) an flock on a lock file kept outside the
// destination, in the user's private runtime or cache folder, named from the folder's path.
#pragma once

#include "platform/Files.h"

#include <QString>

#include <functional>
#include <memory>

namespace Backup::detail {

class FolderLock {
public:
    enum class Mode { wait, tryOnly };

    // Takes the lock of the backup folder (which exists); none when tryOnly finds it held.
    // waiting (when set) is called once before a wait for another run begins.
    static std::unique_ptr<FolderLock> take(const QString& folder, Mode mode,
                                            const std::function<void()>& waiting = {});
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // The lock file for a folder; empty when there is no private folder to keep it in (then
    // only runs inside this process are kept apart).
    static QString lockFile(const QString& folder);

private:
    FolderLock(QString key, int fd)
        : key_(std::move(key))
        , fd_(fd) {}
    QString key_;
    Platform::Fd fd_;
};

} // namespace Backup::detail
