#include "platform/FileWalk.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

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
    Walker(FileWalk& out, const QString& root, Identity skip,
           const std::function<bool(const QString&)>& refuse)
        : out_(out)
        , root_(root)
        , skip_(skip)
        , refuse_(refuse) {}

    // Takes ownership of fd.
    void folder(int fd, const QByteArray& prefix) {
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) visit(::dirfd(dir), name, prefix);
        ::closedir(dir);
    }

private:
    void visit(int parent, const std::string& name, const QByteArray& prefix) {
        const QByteArray rel = prefix + QByteArray::fromStdString(name);
        struct stat info;
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISREG(info.st_mode)) {
            out_.files.append({QFile::decodeName(rel), int64_t(info.st_size), info.st_mtim});
        } else if (S_ISDIR(info.st_mode) && !skip_.is(info)) {
            const int fd = refuse_ && refuse_(root_ + u'/' + QFile::decodeName(rel))
                               ? -1
                               : ::openat(parent, name.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                out_.files.append({QFile::decodeName(rel), 0, {}, true});
                return;
            }
            folder(fd, rel + '/');
        }
    }

    FileWalk& out_;
    QString root_;
    Identity skip_;
    const std::function<bool(const QString&)>& refuse_;
};

Identity identityOf(const QString& path) {
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return {info.st_dev, info.st_ino, true};
}

} // namespace

FileWalk walkFiles(const QString& root, const WalkOptions& options) {
    FileWalk out;
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        return out;
    }
    out.started = true;
    out.device = info.st_dev;
    Walker(out, root, identityOf(options.skip), options.refuseFolder).folder(fd, QByteArray());
    return out;
}

bool stillThere(const QString& root, dev_t device) {
    struct stat info;
    return ::stat(QFile::encodeName(root).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_dev == device;
}

} // namespace Platform
