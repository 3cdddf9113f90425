/*
 * Runs a backup, a restore or a destination check from the command line and prints the outcome as
 * plain lines. run() builds a volume record from the path, runs the backup in the system
 * environment and prints the summary before the details; restore() prints the lines of its report.
 * Both turn the outcome into an exit status, while check() only informs.
 */
#include "backup/HeadlessBackup.h"

#include "backup/Backup.h"
#include "backup/BackupRestore.h"
#include "backup/BackupTexts.h"
#include "backup/CloudSync.h"
#include "drives/Drive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace HeadlessBackup {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(HeadlessBackup)
};

void print(const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

// The root is stored as given; only the name is taken from the resolved path. For example,
// "/mnt/STICK/" gives the name "STICK".
PvVolume volumeAt(const QString& root) {
    // The name comes from the absolute path with ".", ".." and links resolved, so "." or a
    // trailing slash names the drive's own folder, never "." or "..". A path that does not
    // exist keeps its cleaned absolute form (the run then cannot read it).
    QString resolved = QFileInfo(root).canonicalFilePath();
    if (resolved.isEmpty()) resolved = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const qsizetype slash = resolved.lastIndexOf(u'/');
    // For "/" the part after the last slash would be empty, so the slash itself serves as the
    // name.
    const QString name = resolved == u"/"_s ? resolved : resolved.mid(slash + 1);
    return {root, name, Drive::isDrive(root)};
}

int run(const QString& volumeRoot, const QString& destination, bool verify) {
    const PvVolume volume = volumeAt(volumeRoot);
    Backup::Environment environment = Backup::Environment::system();
    // Flushed at once because standard output may be buffered, and the line would otherwise appear
    // only after the wait it announces.
    environment.waiting = [] {
        print(Backup::texts::waiting());
        std::fflush(stdout);
    };
    const BackupResult result = Backup::run(volume, destination, verify, environment);
    const QString folder = Backup::backupFolder(volume, destination);
    print(result.summary());
    for (const QString& line : result.failed) print(Texts::tr("  UNVERIFIED: %1").arg(line));
    if (result.warning) print(Texts::tr("  WARNING: %1").arg(*result.warning));
    for (const QString& note : result.notes) print(Texts::tr("  NOTE: %1").arg(note));
    if (const auto service = CloudSync::uploadingService(environment.probe, folder))
        print(Texts::tr("  NOTE: %1").arg(CloudSync::uploadNote(*service)));
    print(Texts::tr("into: %1").arg(folder));
    // Warnings and notes leave the status at 0; an error or a single failed file makes it 1.
    return result.error || !result.failed.isEmpty() ? 1 : 0;
}

int restore(const QString& folder, const QString& volumeRoot) {
    const BackupRestore::Report report = BackupRestore::restore(folder, volumeRoot);
    for (const QString& line : report.lines()) print(line);
    print(Texts::tr("onto: %1").arg(volumeRoot));
    return report.ok() ? 0 : 1;
}

int check(const QString& target) {
    print(Texts::tr("folder:  %1").arg(target));
    const CloudSync::Probe probe = CloudSync::Probe::system();
    const std::optional<QString> service = CloudSync::uploadingService(probe, target);
    // iCloud Drive also shows as none here, since uploadingService() leaves it out; its uploads
    // are covered by the warning line.
    print(Texts::tr("service: %1")
              .arg(service.value_or(Texts::tr("(none, or its client is not running)"))));
    // exists() follows links and is false for one whose target is gone, so isSymLink() is asked as
    // well to count such a link as there.
    const bool there = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    print(Texts::tr("warning: %1")
              .arg(there ? CloudSync::warning(probe, target).value_or(Texts::tr("(none)"))
                         : Backup::texts::noFolderYet()));
    return 0;
}

} // namespace HeadlessBackup
