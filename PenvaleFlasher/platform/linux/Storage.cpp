// Linux: statvfs for free space; XDG folders for locks.
#include "platform/Storage.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Platform {

namespace {

// An existing folder of ours, or a new one made private.
bool privateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info;
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid();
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
    const QString leaf = QStringLiteral("penvale");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) {
        const QString folder = runtime + u'/' + leaf;
        if (privateFolder(folder)) return folder;
    }
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = homeFolder() + QStringLiteral("/.cache");
    return withParents(cache, leaf);
}

} // namespace Platform
