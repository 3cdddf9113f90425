#include "platform/FileWalk.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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

// Folders near the top are listed on threads of their own, up to this many at once; each one's
// files take its place in the list, so the order is the same as a walk on one thread.
constexpr int walkThreads = 8;
constexpr int threadedDepth = 3;

class Walker {
public:
    Walker(const QString& root, Identity skip, const std::function<bool(const QString&)>& refuse)
        : root_(root)
        , skip_(skip)
        , refuse_(refuse) {}

    // Takes ownership of fd. Appends the folder's files to out.
    void folder(int fd, const QByteArray& prefix, QList<WalkedFile>& out, int depth = 0) {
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
        // The files so far, then each folder handed to a thread, then the files after it...
        std::list<Part> parts(1);
        for (const std::string& name : names) visit(::dirfd(dir), name, prefix, parts, depth);
        for (Part& part : parts) {
            if (part.thread.joinable()) part.thread.join();
            out.append(std::move(part.files));
        }
        ::closedir(dir);
    }

private:
    struct Part {
        QList<WalkedFile> files;
        std::thread thread; // filling files, when running
    };

    void visit(int parent, const std::string& name, const QByteArray& prefix,
               std::list<Part>& parts, int depth) {
        const QByteArray rel = prefix + QByteArray::fromStdString(name);
        struct stat info;
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISREG(info.st_mode)) {
            parts.back().files.append(
                {QFile::decodeName(rel), int64_t(info.st_size), info.st_mtim});
        } else if (S_ISDIR(info.st_mode) && !skip_.is(info)) {
            const int fd = refuse_ && refuse_(root_ + u'/' + QFile::decodeName(rel))
                               ? -1
                               : ::openat(parent, name.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                parts.back().files.append({QFile::decodeName(rel), 0, {}, true});
                return;
            }
            if (depth < threadedDepth && takeThread()) {
                Part& part = parts.emplace_back();
                try {
                    part.thread = std::thread([this, fd, rel, &part, depth] {
                        folder(fd, rel + '/', part.files, depth + 1);
                        threads_--;
                    });
                    parts.emplace_back();
                    return;
                } catch (const std::system_error&) {
                    threads_--; // no thread to be had: this one walks it
                }
            }
            folder(fd, rel + '/', parts.back().files, depth + 1);
        }
    }

    bool takeThread() {
        if (threads_.fetch_add(1) < walkThreads - 1) return true;
        threads_--;
        return false;
    }

    QString root_;
    Identity skip_;
    const std::function<bool(const QString&)>& refuse_;
    std::atomic<int> threads_{0};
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
    Walker(root, identityOf(options.skip), options.refuseFolder)
        .folder(fd, QByteArray(), out.files);
    return out;
}

bool stillThere(const QString& root, dev_t device) {
    struct stat info;
    return ::stat(QFile::encodeName(root).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_dev == device;
}

} // namespace Platform
