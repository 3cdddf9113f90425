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

// The length of the well-formed UTF-8 character at bytes[i], or 0 (overlong forms, surrogates
// and values beyond U+10FFFF are not characters).
qsizetype characterAt(const QByteArray& bytes, qsizetype i) {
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
    if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

bool validUtf8(const QByteArray& bytes) {
    for (qsizetype i = 0, n; i < bytes.size(); i += n)
        if ((n = characterAt(bytes, i)) == 0) return false;
    return true;
}

// The name with every byte outside a character shown as \xNN.
QString readable(const QByteArray& bytes) {
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = characterAt(bytes, i);
        if (n == 0) {
            text += QStringLiteral("\\x%1").arg(uint8_t(bytes[i]), 2, 16, QLatin1Char('0'));
            i++;
        } else {
            text += QString::fromUtf8(bytes.constData() + i, n);
            i += n;
        }
    }
    return text;
}

// Folders near the top are listed on threads of their own, up to this many at once; each one's
// files take its place in the list, so the order is the same as a walk on one thread.
constexpr int walkThreads = 8;
constexpr int threadedDepth = 3;

// What a walk of one folder found.
struct Found {
    QList<WalkedFile> files;
    int leftOut = 0;
};

class Walker {
public:
    Walker(const QString& root, dev_t device, Identity skip, const WalkOptions& options)
        : root_(root)
        , device_(device)
        , skip_(skip)
        , options_(options) {}

    // Takes ownership of fd. prefix is the folder's path below the root with a final "/"; no
    // folder whose name is not UTF-8 is entered, so it spells the bytes on the disk. Adds what
    // it finds to out.
    void folder(int fd, const QString& prefix, Found& out, int depth = 0) {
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
        // What was found so far, then each folder handed to a thread, then what follows it...
        std::list<Part> parts(1);
        for (const std::string& name : names) visit(::dirfd(dir), name, prefix, parts, depth);
        for (Part& part : parts) {
            if (part.thread.joinable()) part.thread.join();
            out.files.append(std::move(part.found.files));
            out.leftOut += part.found.leftOut;
        }
        ::closedir(dir);
    }

private:
    struct Part {
        Found found;
        std::thread thread; // filling found, when running
    };

    void visit(int parent, const std::string& name, const QString& prefix, std::list<Part>& parts,
               int depth) {
        Found& out = parts.back().found;
        const QByteArray nameBytes = QByteArray::fromStdString(name);
        const bool decodable = validUtf8(nameBytes);
        const QString rel = prefix + (decodable ? QString::fromUtf8(nameBytes) : readable(nameBytes));
        struct stat info;
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
            ++out.leftOut;
            return;
        }
        if (!decodable) {
            out.files.append({rel, int64_t(info.st_size), info.st_mtim, false, true});
            return;
        }
        if (S_ISREG(info.st_mode)) {
            out.files.append({rel, int64_t(info.st_size), info.st_mtim});
            return;
        }
        if (skip_.is(info) || options_.leaveOut.contains(rel)) return;
        if (info.st_dev != device_) {
            ++out.leftOut;
            return;
        }
        const auto& refuse = options_.refuseFolder;
        const int fd =
            refuse && refuse(root_ + u'/' + rel)
                ? -1
                : ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            out.files.append({rel, 0, {}, true});
            return;
        }
        if (depth < threadedDepth && takeThread()) {
            Part& part = parts.emplace_back();
            try {
                part.thread = std::thread([this, fd, rel, &part, depth] {
                    folder(fd, rel + u'/', part.found, depth + 1);
                    threads_--;
                });
                parts.emplace_back();
                return;
            } catch (const std::system_error&) {
                threads_--; // no thread to be had: this one walks it
            }
        }
        folder(fd, rel + u'/', parts.back().found, depth + 1);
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
    Found found;
    Walker(root, info.st_dev, identityOf(options.skip), options).folder(fd, QString(), found);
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
