// Linux: the bundle is a plain folder, so replacing it is one renameat2 exchange on the file
// system that holds it.
#include "platform/SelfUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

QString runningBundle() {
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QDir folder = executable.absoluteDir();
    if (folder.dirName() != u"bin") return folder.absolutePath();
    return QFileInfo(folder.absolutePath()).absolutePath();
}

bool installedByPackageManager(const QString& path, const QString& package) {
    const QString admin = qEnvironmentVariableIsEmpty("DPKG_ADMINDIR")
                              ? u"/var/lib/dpkg"_s
                              : qEnvironmentVariable("DPKG_ADMINDIR");
    QFile list(admin + u"/info/"_s + package + u".list"_s);
    if (!list.open(QIODevice::ReadOnly)) return false;
    // dpkg lists each file once, by the path it unpacked it to (/usr/bin/…, also where /bin is
    // a link to it): either spelling of the running one counts.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (!line.isEmpty() && (line == path || line == canonical)) return true;
    }
    return false;
}

bool isWritable(const QString& path) {
    return ::access(native(path).constData(), W_OK) == 0;
}

bool makePrivateFolder(const QString& folder) {
    QDir().mkpath(folder);
    const QByteArray path = native(folder);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

std::optional<QString> makeWorkFolderBeside(const QString& path) {
    const QString parent = QFileInfo(path).absolutePath();
    QByteArray pattern = native(parent + u"/.PenvaleFlasher-update-XXXXXX"_s);
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return QFile::decodeName(pattern);
}

std::optional<QString> exchange(const QString& a, const QString& b) {
    if (::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(),
                    RENAME_EXCHANGE) == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace Platform
