// One backup run: the copy pass over the drive, the re-check pass over the manifest, the
// manifest saved, and the destination's sync health.
#include "backup/Backup.h"

#include "backup/BackupCopy.h"
#include "backup/BackupLeftovers.h"
#include "backup/BackupLock.h"
#include "backup/BackupManifest.h"
#include "backup/BackupTexts.h"
#include "backup/CloudSync.h"
#include "platform/FileWalk.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace Backup {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Backup)
};

using detail::CopyFailure;
using detail::Folder;
using detail::Stamp;
using Platform::Fd;
using Platform::WalkedFile;

// Copies run side by side, each waiting mostly for its own flush to the disk; so do the
// look-ups of the existing copies.
constexpr qsizetype workers = 8;
constexpr qsizetype recheckCount = 20;

int64_t nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

// The copy is current when it is a file of the same size and not older, in whole seconds. A
// link in its place is no copy: it is replaced by one. It is looked up from the open backup
// folder, which saves the kernel walking the folder's own path for each of 100,000 files.
bool unchanged(int folder, const QString& rel, const Stamp& drive) {
    struct stat info;
    const bool found =
        ::fstatat(folder, QFile::encodeName(rel).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 ||
        (errno == ENAMETOOLONG && Platform::statBeneath(folder, rel, info));
    if (!found || !S_ISREG(info.st_mode)) return false;
    return int64_t(info.st_size) == drive.size && int64_t(info.st_mtim.tv_sec) >= drive.seconds();
}

struct Copied {
    std::optional<QString> sha;
    CopyFailure failure;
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

// A file the walk found that can be backed up, and the one line about it when it cannot.
std::optional<QString> unusable(const WalkedFile& file) {
    if (file.unlistedFolder) return Texts::tr("%1 (could not read it on the drive)").arg(file.rel);
    if (file.undecodable) return file.rel + texts::undecodableName();
    if (file.rel.contains(u'\n')) return texts::readable(file.rel) + texts::lineBreakName();
    return std::nullopt;
}

bool eligible(const WalkedFile& file) {
    return !unusable(file) && !excluded(file.rel);
}

// A renamed copy is durable once its folder is: one flush per folder that received copies,
// each reached below the backup folder without a link.
void flushFolders(int backup, const QSet<QString>& folders) {
    for (const QString& folder : folders) {
        const Fd fd(folder.isEmpty()
                        ? ::fcntl(backup, F_DUPFD_CLOEXEC, 0)
                        : Platform::openBeneath(backup, folder, O_RDONLY | O_DIRECTORY));
        if (fd.valid()) ::fsync(fd.get());
    }
}

// What the re-check pass finds about one entry, looked at on several threads at once.
struct Look {
    bool copyThere = false, copyPlain = false, intact = false;
    bool originalThere = false;
    int originalError = 0;
    Stamp original;
};

// A drive-side error that says the file is not there, rather than that it could not be asked.
bool missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

class Run {
public:
    Run(const Folder& drive, const Folder& backup, dev_t device, const Environment& environment,
        BackupResult& result)
        : drive_(drive)
        , backup_(backup)
        , device_(device)
        , environment_(environment)
        , manifest_(backup.path, backup.fd)
        , result_(result) {
        dropped_ = manifest_.droppedLines();
        // The manifest names no copy that a run would not make: re-checking one of these would
        // put the drive's keys or statistics into the backup.
        for (auto it = manifest_.entries.begin(); it != manifest_.entries.end();) {
            if (!excluded(it.key())) {
                ++it;
                continue;
            }
            it = manifest_.entries.erase(it);
            ++dropped_;
        }
    }

    void removeLeftovers() {
        detail::clearUnlessTidy(backup_.fd, backup_.path, [&](const QString& rel) {
            struct stat info;
            return manifest_.entries.contains(rel) || Platform::statBeneath(drive_.fd, rel, info);
        });
    }

    void copyPass(const Platform::FileWalk& walk) {
        QList<WalkedFile> toCopy, toProve;
        std::vector<char> needed(size_t(walk.files.size()), 0);
        inParallel(walk.files.size(), 64, [&](qsizetype i) {
            const WalkedFile& file = walk.files[i];
            needed[size_t(i)] = eligible(file) && !unchanged(backup_.fd, file.rel, stampOf(file));
        });
        for (qsizetype i = 0; i < walk.files.size(); i++) {
            const WalkedFile& file = walk.files[i];
            if (const auto line = unusable(file)) {
                fail(file.unlistedFolder ? CopyFailure::Kind::driveRead : CopyFailure::Kind::none,
                     *line);
            } else if (needed[size_t(i)]) {
                toCopy.append(file);
            } else if (!excluded(file.rel)) {
                ++result_.skipped;
                // Unchanged, but with no entry (a manifest lost or damaged): proven below.
                if (!manifest_.entries.contains(file.rel)) toProve.append(file);
            }
        }
        const std::vector<Copied> outcomes = copyAll(toCopy);
        for (qsizetype i = 0; i < toCopy.size(); i++) {
            const WalkedFile& file = toCopy[i];
            const Copied& out = outcomes[size_t(i)];
            if (!out.sha) {
                fail(out.failure);
                continue;
            }
            record(file.rel, *out.sha, stampOf(file));
            ++result_.copied;
            result_.bytes += file.size;
            changed(file.rel);
        }
        prove(toProve);
    }

    void recheckPass(bool deep) {
        QList<BackupEntry> candidates =
            deep ? manifest_.entries.values() : manifest_.stalest(recheckCount);
        candidates.removeIf([&](const BackupEntry& entry) { return copied_.contains(entry.rel); });
        const std::vector<Look> looks = lookAt(candidates);
        for (qsizetype i = 0; i < candidates.size(); i++) {
            const BackupEntry& entry = candidates[i];
            const Look& look = looks[size_t(i)];
            if (!look.copyPlain || (!look.originalThere && look.originalError == ELOOP)) {
                // A link, FIFO or folder where a copy or its original belongs: no entry names it.
                manifest_.entries.remove(entry.rel);
                ++dropped_;
                continue;
            }
            if (look.intact) {
                manifest_.entries[entry.rel].verified = nowSeconds();
                ++result_.verified;
                continue;
            }
            if (!look.originalThere) {
                // A drive that was pulled out has lost nothing: stop here, log nothing.
                if (driveGone()) return stopEarly();
                if (!missing(look.originalError)) {
                    fail(CopyFailure::Kind::driveRead,
                         Texts::tr("%1 (could not read it on the drive)").arg(entry.rel));
                    continue;
                }
                fail(
                    CopyFailure::Kind::none,
                    Texts::tr("%1 (no longer in the folder, and not on the drive)").arg(entry.rel));
                lost_.append(entry.rel);
                manifest_.entries.remove(entry.rel);
                continue;
            }
            if (!repair(entry.rel, look.original) && driveGone()) return stopEarly();
        }
    }

    void finish(const Platform::FileWalk& walk) {
        flushFolders(backup_.fd, folders_);
        // A drive gone from its mount point but still read to the end (a lazy unmount) went
        // nowhere as far as this run is concerned.
        bool wentAway = stoppedEarly_;
        for (const auto& [kind, line] : failures_) {
            if (gone_ && kind == CopyFailure::Kind::driveRead)
                wentAway = true;
            else
                result_.failed.append(line);
        }
        if (wentAway) result_.failed.append(texts::driveWentAway());
        if (const QString keptAs = manifest_.recordLost(lost_); !keptAs.isEmpty())
            result_.notes.append(texts::lostLogKept(keptAs));
        if (dropped_ > 0) result_.notes.append(texts::droppedEntries(dropped_));
        if (walk.leftOut > 0) result_.notes.append(texts::leftOut(walk.leftOut));
        save();
        detail::markTidy(backup_.fd);
        result_.warning = CloudSync::warning(environment_.probe, backup_.path);
    }

private:
    void stopEarly() { stoppedEarly_ = true; }

    // Both sides of each candidate, and whether its copy is intact, side by side.
    std::vector<Look> lookAt(const QList<BackupEntry>& candidates) {
        if (const auto& hook = environment_.beforeRecheck)
            for (const BackupEntry& entry : candidates) hook(entry.rel);
        std::vector<Look> looks(size_t(candidates.size()));
        inParallel(candidates.size(), 4, [&](qsizetype i) {
            const BackupEntry& entry = candidates[i];
            Look& look = looks[size_t(i)];
            struct stat copy, original;
            look.copyThere = Platform::statBeneath(backup_.fd, entry.rel, copy);
            // Missing, or a regular file reached without a link: what an entry may name.
            look.copyPlain = look.copyThere ? S_ISREG(copy.st_mode) : missing(errno);
            look.originalThere = Platform::statBeneath(drive_.fd, entry.rel, original);
            look.originalError = look.originalThere ? 0 : errno;
            if (look.originalThere && !S_ISREG(original.st_mode)) {
                look.originalThere = false;
                look.originalError = ELOOP;
            }
            if (look.originalThere) look.original = {int64_t(original.st_size), original.st_mtim};
            look.intact = look.copyThere && look.copyPlain && intact(entry, copy);
        });
        return looks;
    }

    void save() {
        if (manifest_.damaged()) {
            const QString keptAs = manifest_.keepDamagedAside();
            if (keptAs.isEmpty()) {
                result_.notes.append(texts::damagedLeft());
                return; // a new manifest would replace the only trace of the old one
            }
            result_.notes.append(texts::damagedKept(keptAs));
        }
        manifest_.save();
    }

    bool driveGone() {
        if (!gone_ && !Platform::stillThere(drive_.path, device_)) gone_ = true;
        return gone_;
    }

    void fail(CopyFailure::Kind kind, const QString& line) { failures_.append({kind, line}); }
    void fail(const CopyFailure& failure) {
        fail(failure.kind, failure.line);
        if (failure.kind == CopyFailure::Kind::driveRead) driveGone();
    }

    std::vector<Copied> copyAll(const QList<WalkedFile>& files) {
        std::vector<Copied> outcomes(size_t(files.size()));
        inParallel(files.size(), 1, [&](qsizetype i) {
            Copied& out = outcomes[size_t(i)];
            out.sha = detail::copyVerified(drive_, backup_, files[i].rel, files[i].mtime,
                                           environment_, &out.failure);
        });
        return outcomes;
    }

    // Unchanged files without an entry: the copy is fingerprinted beside the drive file, and
    // put right from the drive when the two differ.
    void prove(const QList<WalkedFile>& files) {
        std::vector<char> same(size_t(files.size()), 0);
        std::vector<std::optional<QString>> shas(size_t(files.size()));
        inParallel(files.size(), 1, [&](qsizetype i) {
            const QString& rel = files[i].rel;
            shas[size_t(i)] = detail::hashFile(drive_, rel, false, environment_);
            same[size_t(i)] = shas[size_t(i)] &&
                              detail::hashFile(backup_, rel, true, environment_) == shas[size_t(i)];
        });
        for (qsizetype i = 0; i < files.size(); i++) {
            const WalkedFile& file = files[i];
            if (!same[size_t(i)]) {
                --result_.skipped;
                repair(file.rel, stampOf(file));
                continue;
            }
            record(file.rel, *shas[size_t(i)], stampOf(file));
            copied_.insert(file.rel);
            ++result_.verified;
        }
    }

    bool intact(const BackupEntry& entry, const struct stat& copy) const {
        return int64_t(copy.st_size) == entry.size &&
               detail::hashFile(backup_, entry.rel, true, environment_) == entry.sha;
    }

    bool repair(const QString& rel, const Stamp& stamp) {
        CopyFailure failure;
        const std::optional<QString> sha =
            detail::copyVerified(drive_, backup_, rel, stamp.mtime, environment_, &failure);
        if (!sha) {
            fail(failure);
            return false;
        }
        record(rel, *sha, stamp);
        changed(rel);
        ++result_.repaired;
        result_.bytes += stamp.size;
        return true;
    }

    void changed(const QString& rel) {
        copied_.insert(rel);
        folders_.insert(rel.first(std::max<qsizetype>(rel.lastIndexOf(u'/'), 0)));
    }

    void record(const QString& rel, const QString& sha, const Stamp& stamp) {
        manifest_.entries.insert(rel, {rel, sha, stamp.size, stamp.seconds(), nowSeconds()});
    }

    const Folder& drive_;
    const Folder& backup_;
    dev_t device_;
    const Environment& environment_;
    BackupManifest manifest_;
    BackupResult& result_;
    QSet<QString> copied_;
    QSet<QString> folders_; // below the backup folder, "" for itself
    QList<std::pair<CopyFailure::Kind, QString>> failures_;
    QStringList lost_;
    qsizetype dropped_ = 0;
    bool gone_ = false;
    bool stoppedEarly_ = false;
};

// The folder name below the folder open at parent, made when missing, opened without following
// a link; what went wrong in *failure.
Fd openFolderBelow(int parent, const QString& place, const QString& name, QString* failure) {
    const QByteArray bytes = QFile::encodeName(name);
    if (::mkdirat(parent, bytes.constData(), 0755) != 0 && errno != EEXIST) {
        *failure = texts::systemReason(errno);
        return Fd();
    }
    Fd fd(::openat(parent, bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!fd.valid()) {
        const int error = errno;
        const bool link = ::fstatat(parent, bytes.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(info.st_mode);
        *failure = link ? texts::placeIsALink(place) : texts::systemReason(error);
    }
    return fd;
}

// DEST/Penvale/NAME, made with its missing parents. DEST may be a link (the person chose it);
// the two folders below it are the backup's own, and a link at either is refused: it would send
// every copy, the manifest and the lost-files log wherever it points.
Fd openBackupFolder(const QString& destination, const QString& name, QString* failure) {
    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(destination).constData(), ec);
    const Fd dest(ec ? -1
                     : ::open(QFile::encodeName(destination).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dest.valid()) {
        *failure = ec ? QString::fromLocal8Bit(ec.message()) : texts::systemReason(errno);
        return Fd();
    }
    const QString penvale = destination + u"/Penvale"_s;
    const Fd top = openFolderBelow(dest.get(), penvale, u"Penvale"_s, failure);
    if (!top.valid()) return Fd();
    return openFolderBelow(top.get(), penvale + u'/' + name, name, failure);
}

std::optional<BackupResult> runWith(const PvVolume& volume, const QString& destination,
                                    bool deepVerify, const Environment& environment,
                                    detail::FolderLock::Mode mode) {
    BackupResult result;
    if (destination.isEmpty()) {
        result.error = Texts::tr("no folder chosen");
        return result;
    }
    // The drive is looked at before anything is made in the destination.
    const Fd root(
        ::open(QFile::encodeName(volume.root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat rootInfo;
    if (!root.valid() || ::fstat(root.get(), &rootInfo) != 0) {
        result.error = Texts::tr("cannot read the drive");
        return result;
    }
    if (!carriesMarks(root.get())) {
        result.error = texts::notADrive();
        return result;
    }
    const QString target = backupFolder(volume, destination);
    QString failure;
    const Fd into = openBackupFolder(destination, folderName(volume.name), &failure);
    if (!into.valid()) {
        result.error = failure;
        return result;
    }
    const auto lock = detail::FolderLock::take(target, mode, environment.waiting);
    if (!lock) return std::nullopt;

    const Folder drive{root.get(), volume.root}, backup{into.get(), target};
    // The drive is walked while the manifest is read.
    const Platform::WalkOptions options{target, environment.failRead, {u".pv"_s}};
    Platform::FileWalk walk;
    const auto walkDrive = [&] { walk = Platform::walkFiles(volume.root, options); };
    std::optional<std::thread> walker = startThread(walkDrive);
    Run run(drive, backup, rootInfo.st_dev, environment, result);
    run.removeLeftovers();
    if (walker)
        walker->join();
    else
        walkDrive();
    if (!walk.started || walk.device != rootInfo.st_dev) {
        result.error = Texts::tr("cannot read the drive");
        return result;
    }
    run.copyPass(walk);
    run.recheckPass(deepVerify);
    run.finish(walk);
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
    // "." or ".." would put the copies beside the other drives' folders, or above them.
    if (name.isEmpty() || name == u"."_s || name == u".."_s) name = u"Writing stick"_s;
    return name.replace(u'/', u'-');
}

QString backupFolder(const PvVolume& volume, const QString& destination) {
    return destination + u"/Penvale/"_s + folderName(volume.name);
}

bool excluded(const QString& rel) {
    static const QSet<QString> names = {u"stats.db"_s,    u"stats.bak"_s, u"settings.cfg"_s,
                                        u"autosave.md"_s, u".DS_Store"_s, u".penvale-backup"_s};
    if (rel.startsWith(u".pv/"_s)) return true;
    // Stray files at the top named like the backup's own (its lost-files log, a damaged
    // manifest or log kept aside) would be copied over them.
    if (!rel.contains(u'/') && (rel.startsWith(BackupManifest::fileName + u'.') ||
                                rel.startsWith(BackupManifest::lostFileName)))
        return true;
    const qsizetype slash = rel.lastIndexOf(u'/');
    return names.contains(slash < 0 ? rel : rel.mid(slash + 1));
}

bool carriesMarks(int root) {
    struct stat info;
    const auto exists = [&](const char* rel) {
        return ::fstatat(root, rel, &info, AT_SYMLINK_NOFOLLOW) == 0;
    };
    return exists(".pv/drive.key") || exists("stats.db") ||
           (exists("fonts") && exists("Welcome to Penvale.md"));
}

} // namespace Backup
