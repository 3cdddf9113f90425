// Linux: statvfs for free space; XDG folders for locks.
#include "platform/Storage.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// A folder itself (not a link to one) that belongs to this user.
bool ownFolder(const QByteArray& native, struct stat& info) {
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid();
}

// An existing folder of ours, or a new one; either way private (mode 0700) when it is returned.
bool privateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info;
    if (!ownFolder(native, info)) return false;
    return (info.st_mode & 07777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

QString withParents(const QString& base, const QString& leaf) {
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) return {};
    if (!QDir().mkpath(base)) return {};
    const QString folder = base + u'/' + leaf;
    return privateFolder(folder) ? folder : QString();
}

} // namespace

QString homeFolder() {
    return QDir::homePath();
}

std::optional<int64_t> freeSpace(const QString& path) {
    struct statvfs info;
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

QString lockFolder() {
    const QString leaf = u"penvale"_s;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat info;
    // The runtime folder must be this user's own: one of another owner (a shared folder such as
    // /tmp) or a link could hand the lock to someone else.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
        ownFolder(QFile::encodeName(runtime), info)) {
        const QString folder = runtime + u'/' + leaf;
        if (privateFolder(folder)) return folder;
    }
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) cache = homeFolder() + u"/.cache"_s;
    return withParents(cache, leaf);
}

} // namespace Platform
