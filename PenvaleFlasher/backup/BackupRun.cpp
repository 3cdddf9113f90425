// One backup run: the copy pass over the drive, the re-check pass over the manifest, the
// manifest saved, and the destination's sync health.
#include "backup/Backup.h"

#include "backup/BackupCopy.h"
#include "backup/BackupLeftovers.h"
#include "backup/BackupLock.h"
#include "backup/BackupManifest.h"
#include "backup/BackupTexts.h"
#include "backup/CloudSync.h"
#include "platform/DiskReads.h"
#include "platform/FileWalk.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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
using Platform::Sha256Digest;

// Copies run side by side, each waiting mostly for its own flush to the disk.
constexpr qsizetype copyThreads = 32;
// The look-ups of the existing copies, mostly answered from the kernel's caches.
constexpr qsizetype workers = 8;
constexpr qsizetype recheckCount = 20;
// The re-check reads copies from the disk, a few dozen at once on each of these threads.
constexpr qsizetype recheckThreads = 4;
// Re-checks looked at together before they are settled and their entries written.
constexpr qsizetype recheckBatch = 1024;

int64_t nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

using Walked = Platform::WalkedFiles::Entry;
using Entry = SortedManifest::Entry;

QString textOf(QByteArrayView bytes) {
    return QString::fromUtf8(bytes);
}

std::string_view viewOf(QByteArrayView bytes) {
    return {bytes.data(), size_t(bytes.size())};
}

// The copy is current when it is a file of the same size and not older, in whole seconds. A
// link in its place is no copy: it is replaced by one. It is looked up from the open backup
// folder, which saves the kernel walking the folder's own path for each of 100,000 files.
bool unchanged(int folder, const Walked& file) {
    struct stat info;
    const std::string rel(viewOf(file.rel));
    const bool found =
        Platform::statIn(folder, rel.c_str(), info) ||
        (errno == ENAMETOOLONG && Platform::statBeneath(folder, textOf(file.rel), info));
    if (!found || !S_ISREG(info.st_mode)) return false;
    return int64_t(info.st_size) == file.size && int64_t(info.st_mtim.tv_sec) >= file.mtime.tv_sec;
}

struct Copied {
    std::optional<Sha256Digest> sha;
    CopyFailure failure;
};

// Calls work(i) for every i below count, on several threads at once, each taking a few
// indices at a time (one shared counter per item would be the bottleneck for quick work).
template <typename Work>
void inParallel(qsizetype count, qsizetype batch, const Work& work, qsizetype threads = workers) {
    std::atomic<qsizetype> next{0};
    const auto worker = [&] {
        for (qsizetype first; (first = next.fetch_add(batch)) < count;)
            for (qsizetype i = first; i < std::min(first + batch, count); i++) work(i);
    };
    std::vector<std::thread> helpers;
    try {
        for (qsizetype i = 1; i < std::min(threads, (count + batch - 1) / batch); i++)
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

Stamp stampOf(const Walked& file) {
    return {file.size, file.mtime};
}

// The one line about a file the walk found that cannot be backed up.
std::optional<QString> unusable(const Walked& file) {
    if (file.unlistedFolder)
        return Texts::tr("%1 (could not read it on the drive)").arg(textOf(file.rel));
    if (file.undecodable) return textOf(file.rel) + texts::undecodableName();
    if (file.rel.contains('\n')) return texts::readable(textOf(file.rel)) + texts::lineBreakName();
    return std::nullopt;
}

bool usable(const Walked& file) {
    return !file.unlistedFolder && !file.undecodable && !file.rel.contains('\n');
}

// A renamed copy is durable once its folder is: one flush per folder that received copies,
// each reached below the backup folder without a link.
void flushFolders(int backup, const QSet<QString>& folders) {
    for (const QString& folder : folders) {
        const Fd fd(folder.isEmpty()
                        ? Platform::duplicate(backup)
                        : Platform::openBeneath(backup, folder, O_RDONLY | O_DIRECTORY));
        if (fd.valid()) Platform::flushFolder(fd.get());
    }
}

// What the re-check pass finds about one entry, looked at on several threads at once.
struct Look {
    bool copyPlain = false, intact = false;
    bool originalThere = false;
    int originalError = 0;
    Stamp original;
};

// A drive-side error that says the file is not there, rather than that it could not be asked.
bool missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// The digest of 64 hex digits; none for anything else.
std::optional<Sha256Digest> digestOf(QStringView hex) {
    if (hex.size() != 64) return std::nullopt;
    Sha256Digest digest;
    for (int i = 0; i < 32; i++) {
        bool ok = false;
        digest[size_t(i)] = uint8_t(hex.sliced(2 * i, 2).toUInt(&ok, 16));
        if (!ok) return std::nullopt;
    }
    return digest;
}

// How the stalest entries compare: proven longest ago first, a proof later than now (a clock
// that was ahead) the oldest of all, and by path among equal times.
struct Staleness {
    int64_t now;
    int64_t when(const Entry& e) const { return BackupManifest::provenAt(e.verified, now); }
    bool operator()(const Entry& a, const Entry& b) const {
        return when(a) != when(b) ? when(a) < when(b) : a.rel < b.rel;
    }
};

// The run merges two lists in byte order of their paths: the walk of the drive and the
// manifest, each read as a stream; what a run learns about a drive file is kept beside the
// walk, and the manifest is written anew in one pass at the end, the re-checks made on the way.
class Run {
public:
    Run(const Folder& drive, const Folder& backup, dev_t device, const Environment& environment,
        BackupResult& result)
        : drive_(drive)
        , backup_(backup)
        , device_(device)
        , environment_(environment)
        , manifest_(backup.fd)
        , result_(result) {
        dropped_ = manifest_.refused();
    }

    // The walk in path order, each file's state beside it.
    void take(Platform::FileWalk&& walk) {
        walk_ = std::move(walk);
        const Platform::WalkedFiles& files = walk_.files;
        state_.assign(size_t(files.size()), 0);
        // A name changed between listing and looking (a folder made a file) or a name shown in
        // its readable form can stand out of order: then the run goes by a sorted index.
        for (qsizetype i = 1; i < files.size(); i++) {
            if (viewOf(files.at(i - 1).rel) < viewOf(files.at(i).rel)) continue;
            order_.resize(size_t(files.size()));
            for (qsizetype k = 0; k < files.size(); k++) order_[size_t(k)] = k;
            std::stable_sort(order_.begin(), order_.end(), [&](qsizetype a, qsizetype b) {
                return viewOf(files.at(a).rel) < viewOf(files.at(b).rel);
            });
            break;
        }
    }

    // Which files need a copy, and which have an entry; the stalest entries to re-check, and
    // how many entries are dropped.
    void index(bool deep) {
        deep_ = deep;
        const Platform::WalkedFiles& files = walk_.files;
        inParallel(files.size(), 64, [&](qsizetype i) {
            const Walked file = files.at(i);
            if (usable(file) && !excluded(file.rel) && !unchanged(backup_.fd, file))
                state_[size_t(i)] |= needed;
        });
        Entry entry;
        const Staleness stale{nowSeconds()};
        qsizetype pos = 0;
        while (manifest_.next(entry)) {
            // The manifest names no copy that a run would not make: re-checking one of these
            // would put the drive's keys or statistics into the backup.
            if (excluded(QByteArrayView(entry.rel))) {
                ++dropped_;
                continue;
            }
            while (pos < files.size() && viewOf(fileAt(pos).rel) < entry.rel) ++pos;
            const bool onDrive = pos < files.size() && viewOf(fileAt(pos).rel) == entry.rel;
            if (onDrive) state_[size_t(indexAt(pos))] |= hasEntry;
            const size_t name = entry.rel.rfind('/') + 1; // 0 when there is no "/"
            if (entry.rel.compare(name, 2, ".~") == 0 &&
                detail::isTemporaryName(QByteArray::fromStdString(entry.rel.substr(name))))
                temporaryEntries_.insert(QString::fromStdString(entry.rel));
            if (deep || (onDrive && (state_[size_t(indexAt(pos))] & needed))) continue;
            // The stalest few, in a heap whose top is the freshest of them.
            if (stalest_.size() < size_t(recheckCount) || stale(entry, stalest_.front())) {
                stalest_.push_back(entry);
                std::push_heap(stalest_.begin(), stalest_.end(), stale);
                if (stalest_.size() > size_t(recheckCount)) {
                    std::pop_heap(stalest_.begin(), stalest_.end(), stale);
                    stalest_.pop_back();
                }
            }
        }
        for (const Entry& e : stalest_) candidates_.insert(e.rel);
    }

    void removeLeftovers() {
        detail::clearUnlessTidy(backup_.fd, backup_.path, [&](const QString& rel) {
            struct stat info;
            return temporaryEntries_.contains(rel) || Platform::statBeneath(drive_.fd, rel, info);
        });
    }

    void copyPass() {
        const Platform::WalkedFiles& files = walk_.files;
        std::vector<qsizetype> toCopy, toProve;
        for (qsizetype pos = 0; pos < files.size(); pos++) {
            const Walked file = fileAt(pos);
            const uint8_t state = state_[size_t(indexAt(pos))];
            if (const auto line = unusable(file)) {
                fail(file.unlistedFolder ? CopyFailure::Kind::driveRead : CopyFailure::Kind::none,
                     *line);
            } else if (state & needed) {
                toCopy.push_back(pos);
            } else if (!excluded(file.rel)) {
                ++result_.skipped;
                // Unchanged, but with no entry (a manifest lost or damaged): proven below.
                if (!(state & hasEntry)) toProve.push_back(pos);
            }
        }
        const std::vector<Copied> outcomes = copyAll(toCopy);
        for (size_t i = 0; i < toCopy.size(); i++) {
            const Walked file = fileAt(toCopy[i]);
            const Copied& out = outcomes[i];
            if (!out.sha) {
                fail(out.failure);
                continue;
            }
            record(toCopy[i], *out.sha);
            ++result_.copied;
            result_.bytes += file.size;
            changed(textOf(file.rel));
        }
        prove(toProve);
        std::sort(records_.begin(), records_.end(),
                  [](const Record& a, const Record& b) { return a.pos < b.pos; });
    }

    void finish() {
        // The manifest is written anew, the re-checks made as its entries go past; when it
        // cannot be, the re-checks are made all the same.
        bool merged = false;
        const auto mergeInto = [&](int fd) {
            merged = true;
            return merge(fd);
        };
        if (!manifest_.damaged() || keepDamagedAside())
            Platform::replaceFileBeneath(backup_.fd, BackupManifest::fileName, mergeInto);
        if (!merged) merge(-1);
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
        if (!lostKeptAs_.isEmpty()) result_.notes.append(texts::lostLogKept(lostKeptAs_));
        if (dropped_ > 0) result_.notes.append(texts::droppedEntries(dropped_));
        if (walk_.leftOut > 0) result_.notes.append(texts::leftOut(walk_.leftOut));
        detail::markTidy(backup_.fd);
        result_.warning = CloudSync::warning(environment_.probe, backup_.path);
    }

private:
    enum : uint8_t { needed = 1, hasEntry = 2 };

    // A copy made or proven in this run, for the file at pos in path order.
    struct Record {
        qsizetype pos;
        Sha256Digest sha;
        int64_t verified;
    };

    // An entry on its way into the new manifest; checked first when check is set.
    struct Pending {
        Entry entry;
        bool check = false;
        bool keep = true;
        qsizetype walkPos = -1; // of its drive file, when the walk found it
    };

    qsizetype indexAt(qsizetype pos) const { return order_.empty() ? pos : order_[size_t(pos)]; }
    Walked fileAt(qsizetype pos) const { return walk_.files.at(indexAt(pos)); }

    bool keepDamagedAside() {
        const QString keptAs = BackupManifest::keepDamagedAside(backup_.fd);
        result_.notes.append(keptAs.isEmpty() ? texts::damagedLeft() : texts::damagedKept(keptAs));
        return !keptAs.isEmpty(); // else a new manifest would replace the only trace of the old
    }

    // The new manifest into fd (none: nowhere): this run's copies in the place of their
    // entries, every other entry as it was but for the re-checks. The folders of new copies are
    // flushed and the losses logged before the new manifest takes the name.
    bool merge(int fd) {
        QByteArray text = BackupManifest::header.toUtf8() + '\n';
        const bool damagedBefore = manifest_.damaged();
        bool written = true;
        const auto flush = [&](bool always) {
            if (!always && text.size() < (256 << 10)) return;
            if (fd >= 0 && written)
                written = Platform::writeAll(fd, text.constData(), size_t(text.size()));
            text.resize(0);
        };
        std::vector<Pending> batch;
        qsizetype checks = 0;
        const auto settle = [&] {
            settleBatch(batch);
            for (const Pending& p : batch) {
                if (!p.keep) continue;
                const Entry& e = p.entry;
                appendManifestLine(text, {QByteArrayView(e.sha), QByteArrayView(e.rel), e.size,
                                          e.mtime, e.verified});
                flush(false);
            }
            batch.clear();
            checks = 0;
        };
        manifest_.rewind();
        Entry entry;
        bool more = !manifest_.damaged() && manifest_.next(entry);
        size_t r = 0;
        qsizetype pos = 0; // in the walk, for the originals of the re-checks
        while (more || r < records_.size()) {
            const Walked file = r < records_.size() ? fileAt(records_[r].pos) : Walked{};
            const int order = r == records_.size() ? 1
                              : !more              ? -1
                                                   : viewOf(file.rel).compare(entry.rel);
            Pending& p = batch.emplace_back();
            if (order <= 0) {
                const Record& rec = records_[r++];
                p.entry = {Platform::hexDigestBytes(rec.sha), std::string(viewOf(file.rel)),
                           file.size, int64_t(file.mtime.tv_sec), rec.verified};
                if (order == 0) more = manifest_.next(entry);
            } else {
                p.keep = !excluded(QByteArrayView(entry.rel));
                p.check = p.keep && !stoppedEarly_ && (deep_ || candidates_.contains(entry.rel));
                checks += p.check;
                const qsizetype count = walk_.files.size();
                while (p.check && pos < count && viewOf(fileAt(pos).rel) < entry.rel) ++pos;
                if (p.check && pos < count && viewOf(fileAt(pos).rel) == entry.rel &&
                    usable(fileAt(pos)))
                    p.walkPos = pos;
                std::swap(p.entry, entry);
                more = manifest_.next(entry);
            }
            if (qsizetype(batch.size()) >= recheckBatch) settle();
        }
        settle();
        flush(true);
        flushFolders(backup_.fd, folders_);
        if (const QString keptAs = BackupManifest::recordLost(backup_.fd, lost_); !keptAs.isEmpty())
            lostKeptAs_ = keptAs;
        // A manifest that could not be read to its end again is not replaced by part of it.
        return written && (damagedBefore || !manifest_.damaged());
    }

    // The re-checks of a batch: both sides of each looked at side by side, then each settled in
    // order.
    void settleBatch(std::vector<Pending>& batch) {
        std::vector<Pending*> checked;
        for (Pending& p : batch)
            if (p.check) checked.push_back(&p);
        if (checked.empty()) return;
        if (const auto& hook = environment_.beforeRecheck)
            for (const Pending* p : checked) hook(QString::fromStdString(p->entry.rel));
        const std::vector<Look> looks = lookAt(checked);
        for (size_t i = 0; i < checked.size(); i++) {
            if (stoppedEarly_) break;
            settleOne(*checked[i], looks[i]);
        }
    }

    void settleOne(Pending& p, const Look& look) {
        Entry& entry = p.entry;
        const QString rel = QString::fromStdString(entry.rel);
        if (!look.copyPlain || (!look.originalThere && look.originalError == ELOOP)) {
            // A link, FIFO or folder where a copy or its original belongs: no entry names it.
            p.keep = false;
            ++dropped_;
            return;
        }
        if (look.intact) {
            entry.verified = nowSeconds();
            ++result_.verified;
            return;
        }
        if (!look.originalThere) {
            // A drive that was pulled out has lost nothing: stop here, log nothing.
            if (driveGone()) return stopEarly();
            if (!missing(look.originalError)) {
                fail(CopyFailure::Kind::driveRead,
                     Texts::tr("%1 (could not read it on the drive)").arg(rel));
                return;
            }
            fail(CopyFailure::Kind::none,
                 Texts::tr("%1 (no longer in the folder, and not on the drive)").arg(rel));
            lost_.append(rel);
            p.keep = false;
            return;
        }
        CopyFailure failure;
        const std::optional<QString> sha = repair(rel, look.original, &failure);
        if (!sha) {
            if (driveGone()) stopEarly();
            return;
        }
        entry = {sha->toStdString(), entry.rel, look.original.size, look.original.seconds(),
                 nowSeconds()};
    }

    void stopEarly() { stoppedEarly_ = true; }

    // Both sides of each candidate, and whether its copy is intact: the copies read a few dozen
    // at a time, side by side, on a few threads; the original as the walk found it, or looked up
    // when the walk did not find it.
    std::vector<Look> lookAt(const std::vector<Pending*>& candidates) {
        std::vector<Look> looks(candidates.size());
        constexpr qsizetype group = qsizetype(Platform::DiskReads::capacity);
        const qsizetype groups = (qsizetype(candidates.size()) + group - 1) / group;
        inParallel(
            groups, 1,
            [&](qsizetype g) {
                const size_t first = size_t(g * group);
                const size_t end = std::min(candidates.size(), first + size_t(group));
                std::vector<QString> rels;
                std::vector<int64_t> sizes;
                for (size_t i = first; i < end; i++) {
                    rels.push_back(QString::fromStdString(candidates[i]->entry.rel));
                    sizes.push_back(candidates[i]->entry.size);
                }
                const auto copies =
                    detail::lookAtCopies(backup_, rels, sizes, environment_, readers_);
                for (size_t i = first; i < end; i++)
                    looks[i] = lookAt(*candidates[i], rels[i - first], copies[i - first]);
            },
            recheckThreads);
        return looks;
    }

    Look lookAt(const Pending& p, const QString& rel, const detail::CopyLook& copy) const {
        Look look;
        look.copyPlain = copy.plain;
        look.intact = copy.sha && *copy.sha == QLatin1StringView(p.entry.sha);
        if (p.walkPos >= 0) {
            look.originalThere = true;
            look.original = stampOf(fileAt(p.walkPos));
            return look;
        }
        struct stat original;
        look.originalThere = Platform::statBeneath(drive_.fd, rel, original);
        look.originalError = look.originalThere ? 0 : errno;
        if (look.originalThere && !S_ISREG(original.st_mode)) {
            look.originalThere = false;
            look.originalError = ELOOP;
        }
        if (look.originalThere) look.original = {int64_t(original.st_size), original.st_mtim};
        return look;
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

    std::vector<Copied> copyAll(const std::vector<qsizetype>& positions) {
        std::vector<Copied> outcomes(positions.size());
        inParallel(
            qsizetype(positions.size()), 1,
            [&](qsizetype i) {
                const Walked file = fileAt(positions[size_t(i)]);
                Copied& out = outcomes[size_t(i)];
                if (const auto sha = detail::copyVerified(drive_, backup_, textOf(file.rel),
                                                          file.mtime, environment_, &out.failure))
                    out.sha = digestOf(*sha).value_or(Sha256Digest{});
            },
            copyThreads);
        return outcomes;
    }

    // Unchanged files without an entry: the copy is fingerprinted beside the drive file, and
    // put right from the drive when the two differ.
    void prove(const std::vector<qsizetype>& positions) {
        std::vector<std::optional<QString>> shas(positions.size());
        std::vector<char> same(positions.size(), 0);
        inParallel(qsizetype(positions.size()), 1, [&](qsizetype i) {
            const QString rel = textOf(fileAt(positions[size_t(i)]).rel);
            auto& sha = shas[size_t(i)];
            sha = detail::hashFile(drive_, rel, false, environment_);
            same[size_t(i)] = sha && detail::hashFile(backup_, rel, true, environment_) == sha;
        });
        for (size_t i = 0; i < positions.size(); i++) {
            const Walked file = fileAt(positions[i]);
            if (same[i]) {
                record(positions[i], *shas[i]);
                ++result_.verified;
                continue;
            }
            --result_.skipped;
            CopyFailure failure;
            if (const auto sha = repair(textOf(file.rel), stampOf(file), &failure))
                record(positions[i], *sha);
        }
    }

    // A fresh proven copy in the place of a damaged or missing one; its fingerprint.
    std::optional<QString> repair(const QString& rel, const Stamp& stamp, CopyFailure* failure) {
        const std::optional<QString> sha =
            detail::copyVerified(drive_, backup_, rel, stamp.mtime, environment_, failure);
        if (!sha) {
            fail(*failure);
            return std::nullopt;
        }
        changed(rel);
        ++result_.repaired;
        result_.bytes += stamp.size;
        return sha;
    }

    void changed(const QString& rel) {
        folders_.insert(rel.first(std::max<qsizetype>(rel.lastIndexOf(u'/'), 0)));
    }

    void record(qsizetype pos, const Sha256Digest& sha) {
        records_.push_back({pos, sha, nowSeconds()});
    }
    void record(qsizetype pos, const QString& sha) {
        // A fingerprint is always 64 hex digits; all zeros would match no file.
        record(pos, digestOf(sha).value_or(Sha256Digest{}));
    }

    const Folder& drive_;
    const Folder& backup_;
    dev_t device_;
    const Environment& environment_;
    detail::CopyReaders readers_;
    SortedManifest manifest_;
    BackupResult& result_;
    Platform::FileWalk walk_;
    std::vector<qsizetype> order_; // positions in path order, when the walk was not in it
    std::vector<uint8_t> state_;   // by index in the walk
    std::vector<Record> records_;  // by position
    std::vector<Entry> stalest_;
    std::set<std::string> candidates_;
    QSet<QString> temporaryEntries_; // entries named like a copy's temporary
    bool deep_ = false;
    QSet<QString> folders_; // below the backup folder, "" for itself
    QList<std::pair<CopyFailure::Kind, QString>> failures_;
    QStringList lost_;
    QString lostKeptAs_;
    qsizetype dropped_ = 0;
    bool gone_ = false;
    bool stoppedEarly_ = false;
};

// The folder name below the folder open at parent, made when missing, opened without following
// a link; what went wrong in *failure.
Fd openFolderBelow(int parent, const QString& place, const QString& name, QString* failure) {
    const QByteArray bytes = QFile::encodeName(name);
    if (!Platform::makeFolderIn(parent, bytes.constData()) && errno != EEXIST) {
        *failure = texts::systemReason(errno);
        return Fd();
    }
    Fd fd(Platform::openFolderIn(parent, bytes.constData()));
    struct stat info;
    if (!fd.valid()) {
        const int error = errno;
        const bool link =
            Platform::statIn(parent, bytes.constData(), info) && S_ISLNK(info.st_mode);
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
    const Fd dest(ec ? -1 : Platform::openFolder(destination));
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
    const Fd root(Platform::openFolder(volume.root));
    struct stat rootInfo;
    if (!root.valid() || !Platform::statOf(root.get(), rootInfo)) {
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
    if (walker)
        walker->join();
    else
        walkDrive();
    if (!walk.started || walk.device != rootInfo.st_dev) {
        result.error = Texts::tr("cannot read the drive");
        return result;
    }
    run.take(std::move(walk));
    run.index(deepVerify);
    run.removeLeftovers();
    run.copyPass();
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
    // "." or ".." would put the copies beside the other drives' folders, or above them.
    if (name.isEmpty() || name == u"."_s || name == u".."_s) name = u"Writing stick"_s;
    return name.replace(u'/', u'-');
}

QString backupFolder(const PvVolume& volume, const QString& destination) {
    return destination + u"/Penvale/"_s + folderName(volume.name);
}

bool excluded(const QString& rel) {
    return excluded(QByteArrayView(rel.toUtf8()));
}

bool excluded(QByteArrayView rel) {
    static const QByteArray manifest = BackupManifest::fileName.toUtf8();
    static const QByteArray keptAside = manifest + '.';
    static const QByteArray lost = BackupManifest::lostFileName.toUtf8();
    static const QByteArrayView names[] = {"stats.db",    "stats.bak", "settings.cfg",
                                           "autosave.md", ".DS_Store", manifest};
    if (rel.startsWith(".pv/")) return true;
    const qsizetype slash = rel.lastIndexOf('/');
    // Stray files at the top named like the backup's own (its lost-files log, a damaged
    // manifest or log kept aside) would be copied over them.
    if (slash < 0 && (rel.startsWith(keptAside) || rel.startsWith(lost))) return true;
    const QByteArrayView name = rel.sliced(slash + 1);
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool carriesMarks(int root) {
    struct stat info;
    const auto exists = [&](const char* rel) { return Platform::statIn(root, rel, info); };
    return exists(".pv/drive.key") || exists("stats.db") ||
           (exists("fonts") && exists("Welcome to Penvale.md"));
}

} // namespace Backup
