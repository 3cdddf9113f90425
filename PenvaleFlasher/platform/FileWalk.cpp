#include "platform/FileWalk.h"

#include "platform/Files.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <string>
#include <string_view>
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

// The length of the well-formed UTF-8 character at bytes[i], or 0 (overlong forms, surrogates
// and values beyond U+10FFFF are not characters).
qsizetype characterAt(QByteArrayView bytes, qsizetype i) {
    const auto byte = [&](qsizetype k) { return uint8_t(bytes[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    qsizetype length;
    uint32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) return 0;
    for (qsizetype k = 1; k < length; k++) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte(i + k) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

// The name with every byte outside a character shown as \xNN.
QString readable(QByteArrayView bytes) {
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = characterAt(bytes, i);
        if (n == 0) {
            text += QStringLiteral("\\x%1").arg(uint8_t(bytes[i]), 2, 16, QLatin1Char('0'));
            i++;
        } else {
            text += QString::fromUtf8(bytes.data() + i, n);
            i += n;
        }
    }
    return text;
}

// Folders near the top are listed on threads of their own, up to this many at once; each one's
// files take its place in the list, so the order is the same as a walk on one thread.
constexpr int walkThreads = 8;
constexpr int threadedDepth = 3;
// Each walk (one per thread) keeps this many folders open on its way down; a folder above them
// is opened again through ".." of its child on the way back up. However deep the tree, the walk
// holds at most walkThreads * openFolders descriptors.
constexpr size_t openFolders = 8;

// What a walk of one folder found.
struct Found {
    WalkedFiles files;
    int leftOut = 0;
};

// The names in the folder open at fd, "." and ".." left out, each folder's with a final "/"
// and all in byte order: so the files below a folder sort where their paths do. False when the
// folder cannot be listed.
bool namesIn(int fd, std::vector<std::string>& names) {
    const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (dir == nullptr) {
        if (listed >= 0) ::close(listed);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool folder = entry->d_type == DT_DIR;
        struct stat info;
        if (entry->d_type == DT_UNKNOWN)
            folder = ::fstatat(listed, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(info.st_mode);
        std::string& stored = names.emplace_back(name);
        if (folder) stored += '/';
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

class Walker {
public:
    Walker(const QString& root, dev_t device, Identity skip, const WalkOptions& options)
        : root_(root)
        , device_(device)
        , skip_(skip)
        , options_(options) {}

    // Walks the folder open at fd (taking ownership of it), iteratively, into out. prefix is
    // the folder's path below the root with a final "/"; no folder whose name is not UTF-8 is
    // entered, so it spells the bytes on the disk.
    void tree(int fd, const QByteArray& prefix, Found& out, int depth = 0) {
        // What was found so far, then each folder handed to a thread, then what follows it...
        std::list<Part> parts(1);
        std::vector<Frame> stack;
        size_t firstOpen = 0; // the folders from here to the top of the stack are open
        // The top folder's path below the root with a final "/": one string however deep.
        QByteArray path = prefix;
        const auto enter = [&](int folder, const struct stat& info) {
            Frame frame{Fd(folder), info.st_dev, info.st_ino, {}, 0, path.size()};
            if (!namesIn(folder, frame.names)) {
                if (!path.isEmpty()) parts.back().found.files.append(path.chopped(1), 0, {}, true);
                return false;
            }
            stack.push_back(std::move(frame));
            if (stack.size() - firstOpen > openFolders) stack[firstOpen++].fd.reset();
            return true;
        };
        struct stat top;
        if (::fstat(fd, &top) != 0) {
            ::close(fd);
            return;
        }
        enter(fd, top);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.names.size()) {
                leave(stack, firstOpen, path, parts.back().found);
                continue;
            }
            const std::string& name = frame.names[frame.next++];
            const int level = depth + int(stack.size()) - 1;
            struct stat info;
            const qsizetype end = path.size();
            const int child = visit(frame, name, path, parts.back().found, info);
            if (child < 0) continue;
            // path now names the child folder, with its final "/".
            if (level < threadedDepth && takeThread()) {
                Part& part = parts.emplace_back();
                try {
                    part.thread = std::thread([this, child, at = path, &part, level] {
                        tree(child, at, part.found, level + 1);
                        threads_--;
                    });
                    parts.emplace_back();
                    path.truncate(end);
                    continue;
                } catch (const std::system_error&) {
                    threads_--; // no thread to be had: this one walks it
                    parts.pop_back();
                }
            }
            if (!enter(child, info)) path.truncate(end);
        }
        for (Part& part : parts) {
            if (part.thread.joinable()) part.thread.join();
            out.files.append(std::move(part.found.files));
            out.leftOut += part.found.leftOut;
        }
    }

private:
    struct Part {
        Found found;
        std::thread thread; // filling found, when running
    };

    struct Frame {
        Fd fd; // closed when the frame is far from the top of the stack
        dev_t device;
        ino_t inode;
        std::vector<std::string> names;
        size_t next;
        qsizetype pathEnd; // where the folder's path ends in the walk's one path
    };

    // Pops the finished top frame; the folder below it is opened again when it was closed, and
    // only when it is still the same folder (a folder moved meanwhile is not walked further).
    static void leave(std::vector<Frame>& stack, size_t& firstOpen, QByteArray& path, Found& out) {
        Frame done = std::move(stack.back());
        stack.pop_back();
        if (stack.empty()) return;
        Frame& parent = stack.back();
        path.truncate(parent.pathEnd);
        if (stack.size() - 1 >= firstOpen) return;
        firstOpen = stack.size() - 1;
        parent.fd = Fd(openFolderIn(done.fd.get(), ".."));
        struct stat info;
        if (parent.fd.valid() && ::fstat(parent.fd.get(), &info) == 0 &&
            info.st_dev == parent.device && info.st_ino == parent.inode)
            return;
        out.files.append(path.chopped(1), 0, {}, true);
        parent.next = parent.names.size();
    }

    // Looks at one name in the frame's folder (whose path is path): a file is added to out; a
    // folder to enter is opened and returned, with its stat, and its name and a "/" added to
    // path; anything else gives -1.
    int visit(const Frame& frame, const std::string& listed, QByteArray& path, Found& out,
              struct stat& info) {
        const bool listedAsFolder = listed.ends_with('/');
        const QByteArrayView name(listed.data(), qsizetype(listed.size()) - listedAsFolder);
        const std::string bytes(name.data(), size_t(name.size()));
        const bool decodable = isUtf8(name);
        if (::fstatat(frame.fd.get(), bytes.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
            ++out.leftOut;
            return -1;
        }
        if (!decodable) {
            out.files.append(path + readable(name).toUtf8(), int64_t(info.st_size), info.st_mtim,
                             false, true);
            return -1;
        }
        if (S_ISREG(info.st_mode)) {
            const qsizetype end = path.size();
            path += name;
            out.files.append(path, int64_t(info.st_size), info.st_mtim);
            path.truncate(end);
            return -1;
        }
        const qsizetype end = path.size();
        path += name;
        const auto passOver = [&] {
            path.truncate(end);
            return -1;
        };
        if (skip_.is(info) || options_.leaveOut.contains(QString::fromUtf8(path)))
            return passOver();
        if (info.st_dev != device_) {
            ++out.leftOut;
            return passOver();
        }
        const auto& refuse = options_.refuseFolder;
        const int fd = refuse && refuse(root_ + u'/' + QString::fromUtf8(path))
                           ? -1
                           : openFolderIn(frame.fd.get(), bytes.c_str());
        if (fd < 0) {
            out.files.append(path, 0, {}, true);
            return passOver();
        }
        path += '/';
        return fd;
    }

    bool takeThread() {
        if (threads_.fetch_add(1) < walkThreads - 1) return true;
        threads_--;
        return false;
    }

    QString root_;
    dev_t device_;
    Identity skip_;
    const WalkOptions& options_;
    std::atomic<int> threads_{0};
};

Identity identityOf(const QString& path) {
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return {info.st_dev, info.st_ino, true};
}

} // namespace

bool isUtf8(QByteArrayView bytes) {
    for (qsizetype i = 0, n; i < bytes.size(); i += n) {
        // Eight bytes at a time while they are plain ASCII, as nearly all of a path is.
        if (uint64_t word; i + 8 <= bytes.size()) {
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                n = 8;
                continue;
            }
        }
        if ((n = characterAt(bytes, i)) == 0) return false;
    }
    return true;
}

WalkedFiles::Entry WalkedFiles::at(qsizetype i) const {
    const size_t b =
        size_t(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
    const Block& block = blocks_[b];
    const size_t k = size_t(i - starts_[b]);
    const Item& item = block.items[k];
    const uint32_t begin = k == 0 ? 0 : block.items[k - 1].nameEnd;
    return {QByteArrayView(block.names.data() + begin, item.nameEnd - begin),
            item.size,
            {time_t(item.seconds), long(item.nsecAndFlags & 0x3fffffff)},
            (item.nsecAndFlags & 0x40000000) != 0,
            (item.nsecAndFlags & 0x80000000) != 0};
}

WalkedFile WalkedFiles::operator[](qsizetype i) const {
    const Entry e = at(i);
    return {QString::fromUtf8(e.rel), e.size, e.mtime, e.unlistedFolder, e.undecodable};
}

void WalkedFiles::append(QByteArrayView rel, int64_t size, const timespec& mtime,
                         bool unlistedFolder, bool undecodable) {
    if (blocks_.empty() || blocks_.back().items.size() == blockItems ||
        blocks_.back().names.size() + size_t(rel.size()) > blockNames) {
        starts_.push_back(count_);
        blocks_.emplace_back().items.reserve(blockItems);
    }
    Block& block = blocks_.back();
    block.names.append(rel.data(), size_t(rel.size()));
    const uint32_t flags = (unlistedFolder ? 0x40000000u : 0) | (undecodable ? 0x80000000u : 0);
    block.items.push_back({uint32_t(block.names.size()),
                           (uint32_t(mtime.tv_nsec) & 0x3fffffff) | flags, size,
                           int64_t(mtime.tv_sec)});
    ++count_;
}

void WalkedFiles::append(WalkedFiles&& other) {
    for (size_t b = 0; b < other.blocks_.size(); b++) {
        starts_.push_back(count_ + other.starts_[b]);
        blocks_.push_back(std::move(other.blocks_[b]));
    }
    count_ += other.count_;
    other = WalkedFiles();
}

FileWalk walkFiles(const QString& root, const WalkOptions& options) {
    const Fd fd(openFolder(root));
    return fd.valid() ? walkFiles(fd.get(), root, options) : FileWalk{};
}

FileWalk walkFiles(int rootFd, const QString& root, const WalkOptions& options) {
    FileWalk out;
    const int fd = duplicate(rootFd);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        return out;
    }
    out.started = true;
    out.device = info.st_dev;
    Found found;
    Walker(root, info.st_dev, identityOf(options.skip), options).tree(fd, QByteArray(), found);
    out.files = std::move(found.files);
    out.leftOut = found.leftOut;
    return out;
}

bool stillThere(const QString& root, dev_t device) {
    struct stat info;
    return ::stat(QFile::encodeName(root).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_dev == device;
}

} // namespace Platform
