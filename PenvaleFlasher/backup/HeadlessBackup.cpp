#include "backup/HeadlessBackup.h"

#include "backup/Backup.h"
#include "backup/BackupRestore.h"
#include "backup/BackupTexts.h"
#include "backup/CloudSync.h"
#include "drives/Drive.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace HeadlessBackup {

namespace {

void print(const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

PvVolume volumeAt(const QString& root) {
    // The name comes from the absolute path with ".", ".." and links resolved, so "." or a
    // trailing slash names the drive's own folder, never "." or "..". A path that does not
    // exist keeps its cleaned absolute form (the run then cannot read it).
    QString resolved = QFileInfo(root).canonicalFilePath();
    if (resolved.isEmpty()) resolved = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const qsizetype slash = resolved.lastIndexOf(u'/');
    const QString name = resolved == u"/"_s ? resolved : resolved.mid(slash + 1);
    return {root, name, Drive::isDrive(root)};
}

int run(const QString& volumeRoot, const QString& destination, bool verify) {
    const PvVolume volume = volumeAt(volumeRoot);
    Backup::Environment environment = Backup::Environment::system();
    environment.waiting = [] {
        print(Backup::texts::waiting);
        std::fflush(stdout);
    };
    const BackupResult result = Backup::run(volume, destination, verify, environment);
    const QString folder = Backup::backupFolder(volume, destination);
    print(result.summary());
    for (const QString& line : result.failed) print(u"  UNVERIFIED: "_s + line);
    if (result.warning) print(u"  WARNING: "_s + *result.warning);
    for (const QString& note : result.notes) print(u"  NOTE: "_s + note);
    if (const auto service = CloudSync::uploadingService(environment.probe, folder))
        print(u"  NOTE: "_s + CloudSync::uploadNote(*service));
    print(u"into: "_s + folder);
    return result.error || !result.failed.isEmpty() ? 1 : 0;
}

int restore(const QString& folder, const QString& volumeRoot) {
    const BackupRestore::Report report = BackupRestore::restore(folder, volumeRoot);
    for (const QString& line : report.lines()) print(line);
    print(u"onto: "_s + volumeRoot);
    return report.ok() ? 0 : 1;
}

int check(const QString& target) {
    print(u"folder:  "_s + target);
    const CloudSync::Probe probe = CloudSync::Probe::system();
    const std::optional<QString> service = CloudSync::uploadingService(probe, target);
    print(u"service: "_s + service.value_or(u"(none, or its client is not running)"_s));
    const bool there = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    print(u"warning: "_s + (there ? CloudSync::warning(probe, target).value_or(u"(none)"_s)
                                  : Backup::texts::noFolderYet));
    return 0;
}

} // namespace HeadlessBackup
