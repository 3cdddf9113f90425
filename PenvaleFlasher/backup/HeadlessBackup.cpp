#include "backup/HeadlessBackup.h"

#include "backup/Backup.h"
#include "backup/CloudSync.h"
#include "drives/Drive.h"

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
    QString trimmed = root;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const QString name = slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
    return {root, name, Drive::isDrive(root)};
}

int run(const QString& volumeRoot, const QString& destination, bool verify) {
    const PvVolume volume = volumeAt(volumeRoot);
    const Backup::Environment environment = Backup::Environment::system();
    const BackupResult result = Backup::run(volume, destination, verify, environment);
    const QString folder = Backup::backupFolder(volume, destination);
    print(result.summary());
    for (const QString& line : result.failed) print(u"  UNVERIFIED: "_s + line);
    if (result.warning) print(u"  WARNING: "_s + *result.warning);
    if (const auto service = CloudSync::uploadingService(environment.probe, folder))
        print(u"  NOTE: "_s + CloudSync::uploadNote(*service));
    print(u"into: "_s + folder);
    return result.error || !result.failed.isEmpty() ? 1 : 0;
}

int check(const QString& target) {
    print(u"folder:  "_s + target);
    const CloudSync::Probe probe = CloudSync::Probe::system();
    const std::optional<QString> service = CloudSync::uploadingService(probe, target);
    print(u"service: "_s + service.value_or(u"(none, or its client is not running)"_s));
    print(u"warning: "_s + CloudSync::warning(probe, target).value_or(u"(none)"_s));
    return 0;
}

} // namespace HeadlessBackup
