#include "backup/BackupLock.h"

#include "platform/Storage.h"
#include "pv_core.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace Backup::detail {

namespace {

QMutex busyMutex;
QWaitCondition released;
QSet<QString> busy;

// One spelling for every path of the same folder: symbolic links resolved.
QString keyOf(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(folder).absoluteFilePath() : canonical;
}

bool enter(const QString& key, FolderLock::Mode mode) {
    QMutexLocker locker(&busyMutex);
    while (busy.contains(key)) {
        if (mode == FolderLock::Mode::tryOnly) return false;
        released.wait(&busyMutex);
    }
    busy.insert(key);
    return true;
}

void leave(const QString& key) {
    QMutexLocker locker(&busyMutex);
    busy.remove(key);
    released.wakeAll();
}

// The other processes' side: -1 with errno EWOULDBLOCK when tryOnly finds the file locked;
// -1 with another errno when there is no lock file to be had (runs go on without it).
int lockAcrossProcesses(const QString& file, FolderLock::Mode mode) {
    if (file.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    return Platform::lockFile(file, mode == FolderLock::Mode::tryOnly ? Platform::LockWait::no
                                                                      : Platform::LockWait::yes);
}

} // namespace

QString FolderLock::lockFile(const QString& folder) {
    const QString dir = Platform::lockFolder();
    if (dir.isEmpty()) return {};
    const QByteArray key = keyOf(folder).toUtf8();
    uint8_t digest[32];
    pv_sha256(key.constData(), size_t(key.size()), digest);
    const QByteArray name = QByteArray(reinterpret_cast<const char*>(digest), 16).toHex();
    return dir + u"/backup-"_s + QString::fromLatin1(name) + u".lock"_s;
}

std::unique_ptr<FolderLock> FolderLock::take(const QString& folder, Mode mode,
                                             const std::function<void()>& waiting) {
    const QString key = keyOf(folder);
    bool told = false;
    const auto tell = [&] {
        if (waiting && !told) waiting();
        told = true;
    };
    if (!enter(key, Mode::tryOnly)) {
        if (mode == Mode::tryOnly) return nullptr;
        tell();
        enter(key, Mode::wait);
    }
    const QString file = lockFile(folder);
    int fd = lockAcrossProcesses(file, Mode::tryOnly);
    if (fd < 0 && errno == EWOULDBLOCK) {
        if (mode == Mode::tryOnly) {
            leave(key);
            return nullptr;
        }
        tell();
        fd = lockAcrossProcesses(file, Mode::wait);
    }
    return std::unique_ptr<FolderLock>(new FolderLock(key, fd));
}

FolderLock::~FolderLock() {
    fd_.reset(); // closing the only descriptor releases the flock
    leave(key_);
}

} // namespace Backup::detail
