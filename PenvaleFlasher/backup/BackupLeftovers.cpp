#include "backup/BackupLeftovers.h"

#include "backup/BackupCopy.h"
#include "backup/BackupManifest.h"

#include <QFile>

#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Backup::detail {

namespace {

// Platform::replaceFile's temporary beside the manifest: the name and six letters or digits.
bool isManifestTemporary(const QByteArray& name) {
    const QByteArray stem = QFile::encodeName(BackupManifest::fileName) + '.';
    if (name.size() != stem.size() + 6 || !name.startsWith(stem)) return false;
    for (qsizetype i = stem.size(); i < name.size(); i++)
        if (!std::isalnum(uchar(name[i]))) return false;
    return true;
}

bool isFolder(int parent, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN) return false;
    struct stat info;
    return ::fstatat(parent, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode);
}

void clear(int fd, const QString& prefix, const std::function<bool(const QString&)>& keep) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    const int at = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (isFolder(at, *entry)) {
            const int sub = ::openat(at, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) clear(sub, prefix + QFile::decodeName(name) + u'/', keep);
            continue;
        }
        const bool ours = isTemporaryName(name) || (prefix.isEmpty() && isManifestTemporary(name));
        struct stat info;
        if (!ours || ::fstatat(at, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || keep(prefix + QFile::decodeName(name)))
            continue;
        ::unlinkat(at, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

void removeLeftovers(int folder, const std::function<bool(const QString& rel)>& keep) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) clear(fd, QString(), keep);
}

void clearUnlessTidy(int folder, const std::function<bool(const QString& rel)>& keep) {
    if (::unlinkat(folder, tidyMark.constData(), 0) == 0) {
        // Gone for good before this run makes its first temporary, should it die before its end.
        ::fsync(folder);
        return;
    }
    removeLeftovers(folder, keep);
}

void markTidy(int folder) {
    // Lost in a crash, the mark only costs the next run a search.
    const int fd = ::openat(folder, tidyMark.constData(),
                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

} // namespace Backup::detail
