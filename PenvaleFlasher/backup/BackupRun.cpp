// One backup run: the copy pass over the drive, the re-check pass over the manifest, the
// manifest saved, and the destination's sync health.
#include "backup/Backup.h"

#include "backup/BackupCopy.h"
#include "backup/BackupLock.h"
#include "backup/BackupManifest.h"
#include "backup/CloudSync.h"
#include "platform/FileWalk.h"
#include "platform/Files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace Backup {

namespace {

using detail::Stamp;
using Platform::WalkedFile;

// Copies run side by side, each waiting mostly for its own flush to the disk; so do the
// look-ups of the existing copies.
constexpr qsizetype workers = 8;
constexpr qsizetype recheckCount = 20;
// Copies re-checked together, a thread each at a time.
constexpr qsizetype recheckBatch = 256;

int64_t nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

// The copy is current when it is a file of the same size and not older, in whole seconds.
bool unchanged(const QString& copy, const Stamp& drive) {
    struct stat info;
    if (::stat(QFile::encodeName(copy).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return int64_t(info.st_size) == drive.size && int64_t(info.st_mtim.tv_sec) >= drive.seconds();
}

// The same for the copy at rel below an open folder.
bool unchangedIn(int folder, const QString& rel, const Stamp& drive) {
    struct stat info;
    if (::fstatat(folder, QFile::encodeName(rel).constData(), &info, 0) != 0 ||
        !S_ISREG(info.st_mode))
        return false;
    return int64_t(info.st_size) == drive.size && int64_t(info.st_mtim.tv_sec) >= drive.seconds();
}

// Whether a drive path is known to be absent (and not merely unreadable just now).
bool absent(const QString& path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
}

struct Copied {
    std::optional<QString> sha;
    QString failure;
};

// Calls work(i) for every i below count, on several threads at once, each taking a few
// indices at a time (one shared counter per item would be the bottleneck for quick work).
template <typename Work>
void inParallel(qsizetype count, qsizetype batch, const Work& work) {
    std::atomic<qsizetype> next{0};
    const auto worker = [&] {
        for (qsizetype first; (first = next.fetch_add(batch)) < count;)
            for (qsizetype i = first; i < std::min(first + batch, count); i++) work(i);
    };
    std::vector<std::thread> helpers;
    try {
        for (qsizetype i = 1; i < std::min(workers, (count + batch - 1) / batch); i++)
            helpers.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones there are, this one included, do all the work.
    }
    worker();
    for (std::thread& helper : helpers) helper.join();
}

// A thread running work, or none when no thread is to be had (the caller then does the work).
template <typename Work>
std::optional<std::thread> startThread(const Work& work) {
    try {
        return std::thread(work);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

Stamp stampOf(const WalkedFile& file) {
    return {file.size, file.mtime};
}

// copyVerified for every file; outcomes in the files' order.
std::vector<Copied> copyAll(const QString& root, const QString& target,
                            const QList<WalkedFile>& files, const Environment& environment) {
    std::vector<Copied> outcomes(size_t(files.size()));
    inParallel(files.size(), 1, [&](qsizetype i) {
        const WalkedFile& file = files[i];
        Copied& out = outcomes[size_t(i)];
        out.sha = detail::copyVerified(root + u'/' + file.rel, target + u'/' + file.rel, file.mtime,
                                       environment, &out.failure);
    });
    return outcomes;
}

// Which files need copying: not excluded, and no current copy in the target. The copies are
// looked up from the target's folder, which saves the kernel walking its path 100,000 times.
std::vector<char> needsCopy(const QString& target, const QList<WalkedFile>& files) {
    std::vector<char> needed(size_t(files.size()), 0);
    const int folder =
        ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    inParallel(files.size(), 64, [&](qsizetype i) {
        const WalkedFile& file = files[i];
        needed[size_t(i)] = !file.unlistedFolder && !excluded(file.rel) &&
                            !(folder >= 0 ? unchangedIn(folder, file.rel, stampOf(file))
                                          : unchanged(target + u'/' + file.rel, stampOf(file)));
    });
    if (folder >= 0) ::close(folder);
    return needed;
}

// A renamed copy is durable once its folder is: one flush per folder that received copies.
void flushFolders(const QSet<QString>& folders) {
    for (const QString& folder : folders) Platform::flushFolder(folder);
}

class Run {
public:
    Run(const PvVolume& volume, const QString& target, const Environment& environment,
        BackupResult& result)
        : root_(volume.root)
        , target_(target)
        , environment_(environment)
        , manifest_(target)
        , result_(result) {}

    void copyPass(const Platform::FileWalk& walk) {
        const std::vector<char> needed = needsCopy(target_, walk.files);
        QList<WalkedFile> toCopy;
        for (qsizetype i = 0; i < walk.files.size(); i++) {
            const WalkedFile& file = walk.files[i];
            if (needed[size_t(i)]) {
                toCopy.append(file);
            } else if (!file.unlistedFolder && !excluded(file.rel)) {
                ++result_.skipped;
            }
        }
        const std::vector<Copied> outcomes = copyAll(root_, target_, toCopy, environment_);
        QSet<QString> folders;
        qsizetype next = 0;
        // Outcomes are applied in the walk's order, unreadable folders in their place.
        for (const WalkedFile& file : walk.files) {
            if (file.unlistedFolder) {
                result_.failed.append(QFileInfo(file.rel).fileName() +
                                      u" (could not read it on the drive)"_s);
                continue;
            }
            if (next == toCopy.size() || toCopy[next].rel != file.rel) continue;
            const Copied& out = outcomes[size_t(next++)];
            if (!out.sha) {
                result_.failed.append(out.failure);
                continue;
            }
            record(file.rel, *out.sha, stampOf(file));
            copied_.insert(file.rel);
            ++result_.copied;
            result_.bytes += file.size;
            folders.insert(QFileInfo(target_ + u'/' + file.rel).path());
        }
        flushFolders(folders);
    }

    void recheckPass(bool deep, dev_t device) {
        const QList<BackupEntry> candidates =
            deep ? manifest_.entries.values() : manifest_.stalest(recheckCount);
        std::vector<char> intactCopies;
        for (qsizetype i = 0; i < candidates.size(); i++) {
            if (i % recheckBatch == 0) intactCopies = intactBatch(candidates, i);
            const BackupEntry& entry = candidates[i];
            if (copied_.contains(entry.rel)) continue;
            const QString copy = target_ + u'/' + entry.rel;
            if (intactCopies[size_t(i % recheckBatch)]) {
                manifest_.entries[entry.rel].verified = nowSeconds();
                ++result_.verified;
                continue;
            }
            const QString original = root_ + u'/' + entry.rel;
            if (absent(original)) {
                // A drive that was pulled out has lost nothing: stop here, log nothing.
                if (!Platform::stillThere(root_, device)) return;
                result_.failed.append(entry.rel +
                                      u" (no longer in the folder, and not on the drive)"_s);
                manifest_.recordLost(entry.rel);
                manifest_.entries.remove(entry.rel);
                continue;
            }
            repair(entry.rel, original, copy);
        }
    }

    void finish() {
        manifest_.save();
        result_.warning = CloudSync::warning(environment_.probe, target_);
    }

private:
    // Whether each copy from candidates[first] on (a batch of them) is intact, read from the
    // disk on several threads at once; the hook runs first for each, in order, as each is about
    // to be checked.
    std::vector<char> intactBatch(const QList<BackupEntry>& candidates, qsizetype first) const {
        const qsizetype count = std::min(recheckBatch, candidates.size() - first);
        std::vector<char> out(size_t(count), 0);
        if (const auto& hook = environment_.beforeRecheck)
            for (qsizetype i = first; i < first + count; i++)
                if (!copied_.contains(candidates[i].rel)) hook(candidates[i].rel);
        inParallel(count, 1, [&](qsizetype i) {
            const BackupEntry& entry = candidates[first + i];
            out[size_t(i)] =
                !copied_.contains(entry.rel) && intact(target_ + u'/' + entry.rel, entry);
        });
        return out;
    }

    bool intact(const QString& copy, const BackupEntry& entry) const {
        struct stat info;
        if (::stat(QFile::encodeName(copy).constData(), &info) != 0 ||
            int64_t(info.st_size) != entry.size)
            return false;
        return detail::hashFile(copy, true, environment_) == entry.sha;
    }

    void repair(const QString& rel, const QString& original, const QString& copy) {
        const Stamp stamp = detail::stampOf(original);
        QString failure;
        const std::optional<QString> sha =
            detail::copyVerified(original, copy, stamp.mtime, environment_, &failure);
        if (!sha) {
            result_.failed.append(failure);
            return;
        }
        record(rel, *sha, stamp);
        flushFolders({QFileInfo(copy).path()});
        ++result_.repaired;
        result_.bytes += stamp.size;
    }

    void record(const QString& rel, const QString& sha, const Stamp& stamp) {
        manifest_.entries.insert(rel, {rel, sha, stamp.size, stamp.seconds(), nowSeconds()});
    }

    QString root_;
    QString target_;
    const Environment& environment_;
    BackupManifest manifest_;
    BackupResult& result_;
    QSet<QString> copied_;
};

std::optional<BackupResult> runWith(const PvVolume& volume, const QString& destination,
                                    bool deepVerify, const Environment& environment,
                                    detail::FolderLock::Mode mode) {
    BackupResult result;
    if (destination.isEmpty()) {
        result.error = u"no folder chosen"_s;
        return result;
    }
    const QString target = backupFolder(volume, destination);
    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(target).constData(), ec);
    if (ec) {
        result.error = QString::fromLocal8Bit(ec.message());
        return result;
    }
    const auto lock = detail::FolderLock::take(target, mode);
    if (!lock) return std::nullopt;

    Platform::FileWalk walk;
    const auto walkDrive = [&] {
        walk = Platform::walkFiles(volume.root, {target, environment.failRead});
    };
    std::optional<std::thread> walker = startThread(walkDrive);
    Run run(volume, target, environment, result); // reads the manifest while the drive is walked
    if (walker)
        walker->join();
    else
        walkDrive();
    if (!walk.started) {
        result.error = u"cannot read the drive"_s;
        return result;
    }
    run.copyPass(walk);
    run.recheckPass(deepVerify, walk.device);
    run.finish();
    return result;
}

} // namespace

BackupResult run(const PvVolume& volume, const QString& destination, bool deepVerify,
                 const Environment& environment) {
    return *runWith(volume, destination, deepVerify, environment, detail::FolderLock::Mode::wait);
}

std::optional<BackupResult> runIfIdle(const PvVolume& volume, const QString& destination,
                                      bool deepVerify, const Environment& environment) {
    return runWith(volume, destination, deepVerify, environment, detail::FolderLock::Mode::tryOnly);
}

QString folderName(const QString& volumeName) {
    QString name = volumeName.trimmed();
    if (name.isEmpty()) name = u"Writing stick"_s;
    return name.replace(u'/', u'-');
}

QString backupFolder(const PvVolume& volume, const QString& destination) {
    return destination + u"/Penvale/"_s + folderName(volume.name);
}

bool excluded(const QString& rel) {
    static const QSet<QString> names = {u"stats.db"_s,    u"stats.bak"_s, u"settings.cfg"_s,
                                        u"autosave.md"_s, u".DS_Store"_s, u".penvale-backup"_s};
    if (rel.startsWith(u".pv/"_s)) return true;
    // A stray lost-files log at the top would be copied over the backup's own log.
    if (rel == BackupManifest::lostFileName) return true;
    const qsizetype slash = rel.lastIndexOf(u'/');
    return names.contains(slash < 0 ? rel : rel.mid(slash + 1));
}

} // namespace Backup
