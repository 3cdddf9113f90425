#include "backup/BackupCopy.h"

#include "backup/BackupTexts.h"
#include "platform/DiskReads.h"
#include "platform/Files.h"
#include "platform/Sha256.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <variant>

using namespace Qt::StringLiterals;

namespace Backup::detail {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Backup)
};

using Platform::Fd;

constexpr size_t copyPiece = 256 * 1024;
// Room left in a 255-byte file name for ".~" and ".XXXXXX.tmp".
constexpr qsizetype nameRoom = 200;
constexpr char suffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

int openForReading(const Folder& folder, const QString& rel, const Environment& environment) {
    if (environment.failRead && environment.failRead(folder.path + u'/' + rel)) {
        errno = EIO;
        return -1;
    }
    return Platform::openRegularBeneath(folder.fd, rel);
}

// The name part of the temporary file, shortened (whole characters) to fit a file name.
QString shortened(QString name) {
    while (name.toUtf8().size() > nameRoom) name.chop(1);
    return name;
}

QByteArray temporaryName(const QString& name) {
    QByteArray suffix(6, 'X');
    for (char& c : suffix)
        c = suffixLetters[QRandomGenerator::global()->bounded(int(sizeof suffixLetters - 1))];
    return ".~" + shortened(name).toUtf8() + '.' + suffix + ".tmp";
}

// A new temporary file in the folder, never one that was there.
int createTemporary(int folder, const QString& name, QByteArray* created) {
    for (int tries = 0; tries < 100; tries++) {
        *created = temporaryName(name);
        const int fd = Platform::createFileIn(folder, created->constData(), O_WRONLY, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// One attempt, in the copy's folder (open at into): src is written into a new temporary file,
// flushed to the disk, read back and fingerprinted, and renamed over name when it matches. A
// failed attempt removes only its own temporary file, so the copy that was there stays as it
// was.
class Attempt {
public:
    Attempt(const Folder& drive, const QString& rel, int into, const QString& name,
            const Environment& environment, CopyFailure* failure)
        : drive_(drive)
        , rel_(rel)
        , into_(into)
        , name_(name)
        , environment_(environment)
        , failure_(failure) {}

    // The fingerprint of what was copied, once the copy proved it and took the name.
    std::optional<QString> run(const timespec& mtime) {
        QByteArray temporary;
        const std::optional<QString> sent = writeTemporary(mtime, &temporary);
        if (!sent) return std::nullopt;
        const Fd back(Platform::openRegularBeneath(into_, QFile::decodeName(temporary)));
        const std::optional<QString> arrived =
            back.valid() ? Platform::sha256Of(back.get(), Platform::ReadFrom::disk) : std::nullopt;
        if (arrived != sent) {
            Platform::removeFileIn(into_, temporary.constData());
            fail(CopyFailure::Kind::mismatch,
                 Texts::tr("what arrived did not match what was sent"));
            return std::nullopt;
        }
        if (!Platform::renameIn(into_, temporary.constData(),
                                QFile::encodeName(name_).constData())) {
            const int error = errno;
            Platform::removeFileIn(into_, temporary.constData());
            writeFailed(error);
            return std::nullopt;
        }
        return sent;
    }

private:
    // Records what went wrong; gives no fingerprint.
    std::nullopt_t fail(CopyFailure::Kind kind, const QString& why) {
        *failure_ = {kind, rel_ + u" ("_s + why + u')'};
        return std::nullopt;
    }
    // The context spelled out: inside this class lupdate would not find the file's Texts.
    std::nullopt_t writeFailed(int error) {
        return fail(CopyFailure::Kind::copyWrite,
                    QCoreApplication::translate("Backup", "could not write the copy: %1")
                        .arg(texts::systemReason(error)));
    }
    std::nullopt_t readFailed() {
        return fail(CopyFailure::Kind::driveRead,
                    QCoreApplication::translate("Backup", "could not read it on the drive"));
    }

    // Whether the drive file is no longer what it was when it was opened.
    static bool changedSince(int fd, const struct stat& before, int64_t read) {
        struct stat after;
        return !Platform::statOf(fd, after) || read != int64_t(before.st_size) ||
               after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
               after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
               after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
               after.st_ctim.tv_nsec != before.st_ctim.tv_nsec;
    }

    // The drive file into a new temporary file, fingerprinted on the way; the fingerprint.
    std::optional<QString> writeTemporary(const timespec& mtime, QByteArray* temporary) {
        const Fd in(openForReading(drive_, rel_, environment_));
        struct stat info;
        if (!in.valid() || !Platform::statOf(in.get(), info)) return readFailed();
        Platform::adviseSequential(in.get());

        Fd out(createTemporary(into_, name_, temporary));
        if (!out.valid()) return writeFailed(errno);
        const QString shown = QFile::decodeName(*temporary);
        // The temporary goes with a failure; the failure itself is already recorded.
        const auto failWith = [&](std::nullopt_t) -> std::optional<QString> {
            out.reset();
            Platform::removeFileIn(into_, temporary->constData());
            return std::nullopt;
        };

        const std::unique_ptr<char[]> buffer(new char[copyPiece]);
        Platform::Sha256 sha;
        int64_t written = 0;
        // A file still growing is not read on for ever: past its size it has changed.
        while (written <= int64_t(info.st_size)) {
            const ssize_t n = Platform::readSome(in.get(), buffer.get(), copyPiece);
            if (n < 0) return failWith(readFailed());
            if (n == 0) break;
            sha.add(buffer.get(), size_t(n));
            if (!Platform::writeAll(out.get(), buffer.get(), size_t(n)))
                return failWith(writeFailed(errno));
            written += n;
            if (environment_.failWrite && environment_.failWrite(shown, written))
                return failWith(writeFailed(EIO));
        }
        if (changedSince(in.get(), info, written))
            return failWith(fail(CopyFailure::Kind::changed, texts::changedWhileCopied()));
        // Owner read and write always; group and others may read what they could on the drive.
        Platform::setPermissions(out.get(), (info.st_mode & 0644) | 0600);
        // A copy with the wrong time is copied again: harmless.
        Platform::setTimes(out.get(), mtime, mtime);
        if (!Platform::flushData(out.get())) return failWith(writeFailed(errno));
        Platform::dropCache(out.get());
        if (!out.reset()) {
            const int error = errno;
            Platform::removeFileIn(into_, temporary->constData());
            return writeFailed(error);
        }
        return Platform::hexDigest(sha.finish());
    }

    const Folder& drive_;
    const QString& rel_;
    int into_;
    const QString& name_;
    const Environment& environment_;
    CopyFailure* failure_;
};

} // namespace

Stamp stampOf(const Folder& folder, const QString& rel) {
    struct stat info;
    if (!Platform::statBeneath(folder.fd, rel, info)) return {0, {LONG_MIN, 0}};
    return {int64_t(info.st_size), info.st_mtim};
}

std::optional<QString> hashFile(const Folder& folder, const QString& rel, bool fromDisk,
                                const Environment& environment) {
    const Fd in(openForReading(folder, rel, environment));
    if (!in.valid()) return std::nullopt;
    return Platform::sha256Of(in.get(),
                              fromDisk ? Platform::ReadFrom::disk : Platform::ReadFrom::cache);
}

namespace {

// The copy opened for a look (read past the cache where the file system allows it), or what is
// known of it without one.
std::variant<Fd, CopyLook> openCopy(const Folder& backup, const QString& rel, int64_t expectedSize,
                                    const Environment& environment) {
    struct stat info;
    const auto open = [&](int flags) {
        if (environment.failRead && environment.failRead(backup.path + u'/' + rel)) {
            errno = EIO;
            return Fd();
        }
        return Fd(Platform::openRegularBeneath(backup.fd, rel, info, flags));
    };
    Fd in = open(O_DIRECT);
    if (!in.valid() && errno == EINVAL) in = open(0); // no direct reads here, or no file
    if (!in.valid()) {
        // Missing, or a file where a folder of it belongs: no copy. A link, FIFO or folder is
        // no plain copy; a copy that cannot be opened otherwise is there, and not intact.
        if (errno == ENOENT || errno == ENOTDIR) return CopyLook{true, std::nullopt};
        const bool plain = errno != ELOOP && errno != EINVAL && errno != EISDIR && errno != ENXIO;
        return CopyLook{plain, std::nullopt};
    }
    if (int64_t(info.st_size) != expectedSize) return CopyLook{true, std::nullopt};
    return in;
}

} // namespace

CopyReaders::CopyReaders() = default;
CopyReaders::~CopyReaders() = default;

std::unique_ptr<Platform::DiskReads> CopyReaders::take() {
    {
        const std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            std::unique_ptr<Platform::DiskReads> reads = std::move(free_.back());
            free_.pop_back();
            return reads;
        }
    }
    return std::make_unique<Platform::DiskReads>();
}

void CopyReaders::giveBack(std::unique_ptr<Platform::DiskReads> reads) {
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(reads));
}

std::vector<CopyLook> lookAtCopies(const Folder& backup, const std::vector<QString>& rels,
                                   const std::vector<int64_t>& sizes,
                                   const Environment& environment, CopyReaders& readers) {
    using Platform::DiskReads;
    const size_t count = std::min(rels.size(), DiskReads::capacity);
    std::vector<CopyLook> looks(count);
    std::vector<Fd> open(count);
    std::vector<int> batched; // the small copies that take a direct read, by index
    std::vector<int> fds;
    for (size_t i = 0; i < count; i++) {
        auto opened = openCopy(backup, rels[i], sizes[i], environment);
        if (auto* look = std::get_if<CopyLook>(&opened)) {
            looks[i] = *look;
            continue;
        }
        open[i] = std::move(std::get<Fd>(opened));
        const bool direct = Platform::readsPastCache(open[i].get());
        if (sizes[i] < int64_t(DiskReads::bufferSize) && direct) {
            batched.push_back(int(i));
            fds.push_back(open[i].get());
        }
    }
    if (!fds.empty()) {
        std::unique_ptr<DiskReads> reads = readers.take();
        ssize_t results[DiskReads::capacity];
        reads->read(fds.data(), fds.size(), results);
        for (size_t k = 0; k < batched.size(); k++) {
            // The whole file came in one read, short of the buffer: it ended there.
            const size_t i = size_t(batched[k]);
            if (results[k] == sizes[i]) {
                const auto digest = Platform::Sha256::of(reads->buffer(k), size_t(sizes[i]));
                looks[i] = {true, Platform::hexDigest(digest)};
            } else if (results[k] < 0 && results[k] != -ENOSYS && results[k] != -EINVAL) {
                looks[i] = {true, std::nullopt}; // a failed read: not intact
                open[i].reset();
            }
        }
        readers.giveBack(std::move(reads));
    }
    for (size_t i = 0; i < count; i++) {
        if (!open[i].valid() || looks[i].sha) continue;
        // Not read side by side, or not whole: read through on its own.
        looks[i] = {true, Platform::sha256Of(open[i].get(), Platform::ReadFrom::disk)};
    }
    return looks;
}

bool isTemporaryName(const QByteArray& name) {
    // ".~" NAME "." six letters or digits ".tmp"
    constexpr qsizetype tail = 11; // ".XXXXXX.tmp"
    if (name.size() < 2 + 1 + tail || !name.startsWith(".~") || !name.endsWith(".tmp"))
        return false;
    const QByteArrayView suffix = QByteArrayView(name).last(tail);
    if (suffix[0] != '.') return false;
    for (qsizetype i = 1; i <= 6; i++)
        if (!std::strchr(suffixLetters, suffix[i]) || suffix[i] == '\0') return false;
    return true;
}

std::optional<QString> copyVerified(const Folder& drive, const Folder& backup, const QString& rel,
                                    const timespec& mtime, const Environment& environment,
                                    CopyFailure* failure) {
    // Split by hand: QFileInfo gives up on a path longer than the kernel takes whole.
    const qsizetype slash = rel.lastIndexOf(u'/');
    const QString parent = slash < 0 ? QString() : rel.first(slash);
    const QString name = rel.mid(slash + 1);
    for (int i = 0; i < 2; i++) {
        // A link or a file where a folder of the copy belongs is not followed or replaced.
        const Fd into(Platform::makeFoldersBeneath(backup.fd, parent));
        if (!into.valid()) {
            *failure = {CopyFailure::Kind::copyWrite, Texts::tr("%1 (could not write the copy: %2)")
                                                          .arg(rel, texts::systemReason(errno))};
        } else if (const auto sha =
                       Attempt(drive, rel, into.get(), name, environment, failure).run(mtime)) {
            return sha;
        } else if (failure->kind == CopyFailure::Kind::driveRead) {
            return std::nullopt; // what cannot be read now will not be in a quarter of a second
        }
        std::this_thread::sleep_for(environment.retryPause);
    }
    return std::nullopt;
}

} // namespace Backup::detail
