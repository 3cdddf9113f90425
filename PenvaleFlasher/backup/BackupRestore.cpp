/*
 * Puts the files of a backup folder back onto a drive, lists the backups in a destination, and
 * words the outcome as report lines. restore() opens both sides, filters the manifest and checks
 * the places on the drive before its first change there, then hands the entries one by one to
 * Restorer::put. put() writes to a temporary file, has copyAndProve() check it, and renames it
 * into place. The resulting Step is counted in the Report, so one bad file does not end the run,
 * whereas an early refusal sets Report::error and returns at once.
 */
#include "backup/BackupRestore.h"

#include "backup/Backup.h"
#include "backup/BackupManifest.h"
#include "backup/BackupTexts.h"
#include "platform/FileWalk.h"
#include "platform/Files.h"
#include "platform/Sha256.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace BackupRestore {

namespace {

using Platform::Fd;

// A file being put back is written under this prefix beside its place, and renamed only once
// proven; what an interrupted run leaves is found by it and removed by the next.
const QString temporaryPrefix = u".pv-restore."_s;

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(BackupRestore)
};

// Empty for a file at the top, which callers take to mean the root folder itself: "notes/a.md"
// gives "notes", "a.md" gives "".
QString parentOf(const QString& rel) {
    const qsizetype slash = rel.lastIndexOf(u'/');
    return slash < 0 ? QString() : rel.left(slash);
}

QString nameOf(const QString& rel) {
    // With no slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return rel.mid(rel.lastIndexOf(u'/') + 1);
}

// What a backup holds that belongs on a drive: what a backup copies, and no temporary of ours.
bool belongsOnDrive(const QString& rel) {
    return BackupManifest::plainPath(rel) && !Backup::excluded(rel) &&
           !nameOf(rel).startsWith(temporaryPrefix);
}

// Why the drive cannot take the file at rel without following a link or replacing something
// that is not a file of its own; empty when it can.
QString obstacle(int root, const QString& rel) {
    const QStringList parts = rel.split(u'/');
    QString prefix;
    // Checks from the top down: for "notes/a.md", "notes" must be a folder and then "notes/a.md" a
    // regular file.
    for (qsizetype i = 0; i < parts.size(); i++) {
        prefix += (i ? u"/"_s : QString()) + parts[i];
        struct stat info {};
        if (!Platform::statBeneath(root, prefix, info)) {
            // Once one part is absent, nothing below it can exist either, so the rest of the path
            // is free to be made.
            if (errno == ENOENT) return {};
            return Texts::tr("%1 cannot be reached (%2)")
                .arg(prefix, Backup::texts::systemReason(errno));
        }
        const bool last = i + 1 == parts.size();
        if (last ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode))
            return (last ? Texts::tr("%1 is a link or special file")
                         : Texts::tr("%1 is a link or file where a folder belongs"))
                .arg(prefix);
    }
    return {};
}

// Removes the temporary files an interrupted run left on the drive.
void removeLeftovers(const QString& volumeRoot, int root) {
    // The drive's .pv folder is not walked: belongsOnDrive() refuses paths under it, so no
    // temporary is made there.
    Platform::WalkOptions options;
    options.leaveOut = {u".pv"_s};
    for (const Platform::WalkedFile& file : Platform::walkFiles(volumeRoot, options).files) {
        if (!nameOf(file.rel).startsWith(temporaryPrefix)) continue;
        // A file at the top has no parent path to open, so the root is duplicated; this Fd then
        // owns a descriptor of its own and the caller's stays open.
        const Fd folder(
            parentOf(file.rel).isEmpty()
                ? Platform::duplicate(root)
                : Platform::openBeneath(root, parentOf(file.rel), O_RDONLY | O_DIRECTORY));
        if (folder.valid())
            Platform::removeFileIn(folder.get(), nameOf(file.rel).toUtf8().constData());
    }
}

// damaged blames the backup's copy, failed the drive's side. alreadyThere and kept both leave an
// existing drive file untouched, with the same or with other content.
enum class Outcome { restored, alreadyThere, kept, damaged, failed };

struct Step {
    Step(Outcome outcome, QString why = {})
        : outcome(outcome)
        , why(std::move(why)) {}
    Outcome outcome;
    QString why; // for failed
};

// Holds plain descriptors it does not close, so the Fds behind them must outlive it; restore()
// keeps both for the whole loop.
class Restorer {
public:
    Restorer(int backup, int root)
        : backup_(backup)
        , root_(root) {}

    // Settles one entry and reports how it went. On every return after the temporary file is
    // created, that file has either been renamed or its removal attempted.
    Step put(const BackupEntry& entry) {
        const Fd source(Platform::openRegularBeneath(backup_, entry.rel));
        // This comes before the look at the drive, so an entry whose copy is gone counts as
        // damaged even if the drive has the file.
        if (!source.valid()) return {Outcome::damaged};
        // A drive file that cannot be opened falls through to the copy; the rename below then
        // meets it and the entry ends as kept.
        if (const Fd existing(Platform::openRegularBeneath(root_, entry.rel)); existing.valid()) {
            const auto sha = Platform::sha256Of(existing.get());
            return {sha == entry.sha ? Outcome::alreadyThere : Outcome::kept};
        }
        const Fd folder(Platform::makeFoldersBeneath(root_, parentOf(entry.rel)));
        if (!folder.valid())
            return {
                Outcome::failed,
                Texts::tr("its folder cannot be made: %1").arg(Backup::texts::systemReason(errno))};

        const QByteArray name = nameOf(entry.rel).toUtf8();
        // The temporary lies in the target's own folder, so the rename stays within one file
        // system. The 64 random bits in hex keep its name apart from other temporaries for the
        // same file.
        const QByteArray temporary = (temporaryPrefix + nameOf(entry.rel) + u'.' +
                                      QString::number(QRandomGenerator::system()->generate64(), 16))
                                         .toUtf8();
        // Opened for reading as well as writing, because copyAndProve() reads the file back
        // through this same descriptor.
        Fd out(Platform::createFileIn(folder.get(), temporary.constData(), O_RDWR, 0644));
        if (!out.valid()) return {Outcome::failed, Backup::texts::systemReason(errno)};
        const Step step = copyAndProve(source.get(), out.get(), entry);
        if (step.outcome != Outcome::restored) {
            Platform::removeFileIn(folder.get(), temporary.constData());
            return step;
        }
        // Set after the last write, which would otherwise move the modification time again. The
        // time is the manifest's, in whole seconds, the precision at which a backup run compares a
        // drive file with its copy.
        Platform::setTimes(out.get(), {0, UTIME_NOW}, {entry.mtime, 0});
        // Closed before the rename, so an error reported only on closing still counts as a failure
        // and the file does not get its final name.
        if (!out.reset()) {
            Platform::removeFileIn(folder.get(), temporary.constData());
            return {Outcome::failed, Backup::texts::systemReason(errno)};
        }
        // Never over anything: a file that appeared meanwhile is the drive's own.
        if (!Platform::renameWithoutReplacingIn(folder.get(), temporary.constData(),
                                                name.constData())) {
            // Saved first, because removing the temporary can overwrite errno, and the choice
            // between kept and failed rests on it.
            const int err = errno;
            Platform::removeFileIn(folder.get(), temporary.constData());
            return err == EEXIST ? Step{Outcome::kept}
                                 : Step{Outcome::failed, Backup::texts::systemReason(err)};
        }
        // The rename is a change to the folder, so the folder is flushed too for the new name to
        // survive a power loss.
        Platform::flushFolder(folder.get());
        return {Outcome::restored};
    }

private:
    // Copies source into out while hashing what is read; the copy is used only when that
    // matches the manifest, and only when the drive then gives back the same from its disk.
    Step copyAndProve(int source, int out, const BackupEntry& entry) {
        Platform::Sha256 sha;
        // Left uninitialized because only the first n bytes of each read are hashed and written.
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        int64_t total = 0;
        for (;;) {
            const ssize_t n = Platform::readSome(source, buffer.data(), size_t(buffer.size()));
            // A read error here is on the backup's side, hence damaged; the write error below is
            // the drive's, hence failed.
            if (n < 0) return {Outcome::damaged};
            if (n == 0) break;
            sha.add(buffer.constData(), size_t(n));
            if (!Platform::writeAll(out, buffer.constData(), size_t(n)))
                return {Outcome::failed, Backup::texts::systemReason(errno)};
            total += n;
        }
        // Catches a copy that was cut short, has grown or was altered, before time is spent on
        // flushing and reading back.
        if (total != entry.size || Platform::hexDigest(sha.finish()) != entry.sha)
            return {Outcome::damaged};
        // Must precede the read from disk, which can only prove data that has left the kernel's
        // cache.
        if (!Platform::flushData(out)) return {Outcome::failed, Backup::texts::systemReason(errno)};
        // Writing left the position at the end of the file, so without this the hash would cover
        // no bytes.
        if (!Platform::seekToStart(out))
            return {Outcome::failed, Backup::texts::systemReason(errno)};
        if (Platform::sha256Of(out, Platform::ReadFrom::disk) != entry.sha)
            return {Outcome::failed, Texts::tr("what reached the drive did not match the backup")};
        return {Outcome::restored};
    }

    int backup_;
    int root_;
};

} // namespace

// A destination without a Penvale folder gives an empty list.
QList<Found> backupsIn(const QString& destination, Detail detail) {
    QList<Found> found;
    const QDir penvale(QDir(destination).filePath(u"Penvale"_s));
    for (const QString& name : penvale.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = penvale.filePath(name);
        struct stat info {};
        if (!Platform::statPath(folder + u'/' + BackupManifest::fileName, info) ||
            !S_ISREG(info.st_mode) || info.st_size == 0)
            continue;
        Found backup{name, folder, QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec)};
        if (detail == Detail::counted) {
            // Counting also drops a backup whose manifest yields no entries, so the counted list
            // can be shorter than the found one, where files stays at -1.
            backup.files = int(BackupManifest(folder).entries.size());
            if (backup.files == 0) continue;
        }
        found.append(backup);
    }
    return found;
}

// An error stands alone, since the counts mean nothing for a run that did not take place.
QStringList Report::lines() const {
    if (!error.isEmpty()) return {Texts::tr("Nothing was put back: %1").arg(error)};
    QStringList out;
    out << (restored == 1  ? Texts::tr("Put back 1 file onto the drive, each one verified.")
            : restored > 0 ? Texts::tr("Put back %n files onto the drive, each one verified.",
                                       nullptr, restored)
                           : Texts::tr("Nothing needed putting back."));
    if (alreadyThere > 0)
        out << (alreadyThere == 1 ? Texts::tr("Already on the drive as in the backup: 1 file.")
                                  : Texts::tr("Already on the drive as in the backup: %n files.",
                                              nullptr, alreadyThere));
    if (!kept.isEmpty())
        out << (kept.size() == 1 ? Texts::tr("Kept the drive's own version of 1 file: %1.")
                                 : Texts::tr("Kept the drive's own version of %n files: %1.",
                                             nullptr, int(kept.size())))
                   .arg(kept.join(u", "_s));
    for (const QString& name : damaged)
        out << Texts::tr("  DAMAGED: %1 (its copy in the backup does not match its fingerprint; "
                         "not used)")
                   .arg(name);
    for (const QString& line : failed) out << Texts::tr("  FAILED: %1").arg(line);
    return out;
}

// The order matters: each return with an error comes before removeLeftovers(), the first step that
// changes the drive.
Report restore(const QString& folder, const QString& volumeRoot,
               const std::function<void(const Progress&)>& progress) {
    Report report;
    const Fd backup(Platform::openFolder(folder));
    if (!backup.valid()) {
        report.error = Texts::tr("the backup folder %1 cannot be opened (%2).")
                           .arg(folder, Backup::texts::systemReason(errno));
        return report;
    }
    const BackupManifest manifest(folder);
    if (manifest.damaged()) {
        report.error = Texts::tr("the backup's list of copies cannot be read.");
        return report;
    }
    QList<BackupEntry> entries;
    // Entries filtered out here are neither restored nor reported, and do not count towards the
    // progress totals.
    for (const BackupEntry& entry : manifest.entries)
        if (belongsOnDrive(entry.rel)) entries.append(entry);
    if (entries.isEmpty()) {
        report.error = Texts::tr("%1 holds no backup of a drive.").arg(folder);
        return report;
    }
    const Fd root(Platform::openFolder(volumeRoot));
    if (!root.valid()) {
        report.error =
            Texts::tr("the drive cannot be opened (%1).").arg(Backup::texts::systemReason(errno));
        return report;
    }
    // Keeps a wrongly chosen folder or another volume from being filled with the backup's files.
    if (!Backup::carriesMarks(root.get())) {
        report.error = Backup::texts::notADrive() + u'.';
        return report;
    }

    // Every place is looked at before anything is written, so a link or special file on the
    // drive stops the whole run with the drive as it was.
    for (const BackupEntry& entry : entries)
        if (const QString why = obstacle(root.get(), entry.rel); !why.isEmpty()) {
            report.error = Texts::tr("on the drive, %1 where the backup has a file.")
                               .arg(Backup::texts::readable(why));
            return report;
        }
    removeLeftovers(volumeRoot, root.get());

    Progress done{0, int(entries.size()), 0, 0};
    for (const BackupEntry& entry : entries) done.totalBytes += entry.size;
    Restorer restorer(backup.get(), root.get());
    for (const BackupEntry& entry : entries) {
        const Step step = restorer.put(entry);
        const QString name = Backup::texts::readable(entry.rel);
        switch (step.outcome) {
        case Outcome::restored:
            report.restored++;
            break;
        case Outcome::alreadyThere:
            report.alreadyThere++;
            break;
        case Outcome::kept:
            report.kept << name;
            break;
        case Outcome::damaged:
            report.damaged << name;
            break;
        case Outcome::failed:
            report.failed << name + u" ("_s + step.why + u')';
            break;
        }
        // Counted whatever the outcome, so progress ends at its totals: with entries of 10 and 30
        // bytes, the first call reports 1 of 2 files and 10 of 40 bytes, even if that file was
        // kept.
        done.files++;
        done.bytes += entry.size;
        if (progress) progress(done);
    }
    return report;
}

} // namespace BackupRestore
