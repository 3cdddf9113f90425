/*
 * Lists the regular files of a drive by walking it depth first. walkDrive() opens the root and
 * hands the descriptor to Walker, whose folder() and visit() call each other for each level down.
 * Entries are examined and opened relative to their parent's descriptor, not by full path. The
 * root's device number is kept in the result so that stillThere() can later tell whether the same
 * file system is mounted there.
 */
#include "backup/DriveWalk.h"

#include "backup/BackupSeams.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Backup::detail {

namespace {

// Identifies a folder by device and inode, so it is recognised however its path is spelled. The
// default, not valid, matches nothing.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool valid = false;
    bool is(const struct stat& info) const {
        return valid && info.st_dev == device && info.st_ino == inode;
    }
};

class Walker {
public:
    Walker(WalkResult& out, const QString& root, Identity skip)
        : out_(out)
        , root_(root)
        , skip_(skip) {}

    // Takes ownership of fd.
    void folder(int fd, const QByteArray& prefix) {
        DIR* dir = ::fdopendir(fd);
        // A failed fdopendir() leaves fd open, so it is closed here; after success closedir()
        // closes it.
        if (dir == nullptr) {
            ::close(fd);
            return;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        // Sorting is per folder, not by whole path: "a/z" comes before "a.b", because "a" sorts
        // before "a.b", although "/" is the higher byte.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) visit(::dirfd(dir), name, prefix);
        ::closedir(dir);
    }

private:
    void visit(int parent, const std::string& name, const QByteArray& prefix) {
        const QByteArray rel = prefix + QByteArray::fromStdString(name);
        struct stat info;
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
        // Links, devices and other special files match neither branch and are left out.
        if (S_ISREG(info.st_mode)) {
            out_.files.append({QFile::decodeName(rel), {int64_t(info.st_size), info.st_mtim}});
        } else if (S_ISDIR(info.st_mode) && !skip_.is(info)) {
            const auto& failRead = Seams::hooks().failRead;
            // O_NOFOLLOW makes the open fail if the folder was swapped for a link since fstatat();
            // it is then recorded as unreadable.
            const int fd = failRead && failRead(root_ + u'/' + QFile::decodeName(rel))
                               ? -1
                               : ::openat(parent, name.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                out_.files.append({QFile::decodeName(rel), {}, true});
                return;
            }
            folder(fd, rel + '/');
        }
    }

    WalkResult& out_;
    QString root_;
    Identity skip_;
};

Identity identityOf(const QString& path) {
    struct stat info;
    // No path, or a backup folder that does not exist yet, means nothing is skipped.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return {info.st_dev, info.st_ino, true};
}

} // namespace

WalkResult walkDrive(const QString& root, const QString& skip) {
    WalkResult out;
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        return out;
    }
    out.started = true;
    out.device = info.st_dev;
    Walker(out, root, identityOf(skip)).folder(fd, QByteArray());
    return out;
}

bool stillThere(const QString& root, dev_t device) {
    struct stat info;
    return ::stat(QFile::encodeName(root).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_dev == device;
}

} // namespace Backup::detail
