#include "backup/CloudSync.h"

#include "backup/BackupResult.h"
#include "backup/CloudFolder.h"
#include "backup/CloudProbe.h"
#include "platform/RunningApplications.h"
#include "platform/Storage.h"

#include <QDir>
#include <QHash>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace CloudSync {

namespace {

// The process names of each service's Linux client. Dropbox's daemon is started as dropboxd but
// runs as "dropbox"; OneDrive is the common open-source client; Google Drive is Insync. Box has
// no Linux client, so it has no entry and is never reported as not running.
const QHash<QString, QStringList>& clients() {
    static const QHash<QString, QStringList> table = {
        {u"Dropbox"_s, {u"dropbox"_s}},
        {u"OneDrive"_s, {u"onedrive"_s}},
        {u"Google Drive"_s, {u"insync"_s}},
    };
    return table;
}

QString withSlash(QString path) {
    if (!path.endsWith(u'/')) path += u'/';
    return path;
}

QString counted(int count) {
    return count == 1 ? u"1 copy"_s : QString::number(count) + u" copies"_s;
}

std::optional<QString> iCloudStalled(const Probe& probe, const QString& target) {
    if (!target.startsWith(probe.home() + u"/Library/Mobile Documents"_s)) return std::nullopt;
    const auto items = probe.cloudItems(target);
    if (!items) return std::nullopt;
    const QDateTime now = probe.now();
    int stalled = 0;
    std::optional<QString> error;
    for (const Platform::CloudItem& item : *items) {
        if (!item.regularFile || !item.cloudItem || item.uploaded || item.uploading) continue;
        if (item.created && item.created->secsTo(now) < freshSeconds) continue;
        ++stalled;
        if (!error && item.uploadError) error = item.uploadError;
    }
    if (stalled == 0) return std::nullopt;
    if (error)
        return u"iCloud has not uploaded "_s + counted(stalled) + u". iCloud says: "_s + *error;
    return u"iCloud has not uploaded "_s + counted(stalled) +
           u" yet. If that does not clear, check your iCloud storage: a full account refuses "
           u"uploads silently."_s;
}

} // namespace

Probe Probe::system() {
    return {Platform::homeFolder, Platform::runningApplications, Platform::freeSpace,
            Platform::cloudItems, [] { return QDateTime::currentDateTimeUtc(); }};
}

QString normalised(const Probe& probe, const QString& path) {
    QString expanded = path;
    if (expanded == u"~"_s || expanded.startsWith(u"~/"_s))
        expanded = probe.home() + expanded.mid(1);
    return QDir::cleanPath(expanded);
}

std::optional<QString> service(const Probe& probe, const QString& path) {
    const QString target = withSlash(normalised(probe, path));
    std::optional<CloudFolder> best;
    qsizetype bestLength = -1;
    for (const CloudFolder& folder : CloudFolders::detect(probe.home())) {
        const QString prefix = withSlash(normalised(probe, folder.path));
        if (!target.startsWith(prefix) || prefix.size() <= bestLength) continue;
        best = folder;
        bestLength = prefix.size();
    }
    if (!best) return std::nullopt;
    return best->service;
}

bool clientRunning(const Probe& probe, const QString& service) {
    const auto entry = clients().constFind(service);
    if (entry == clients().cend()) return true;
    const QStringList running = probe.runningApplications();
    for (const QString& name : *entry)
        if (running.contains(name)) return true;
    return false;
}

QString uploadNote(const QString& service) {
    return u"The copies reach %1's folder and %1 uploads them. Linux does not report whether that "
           u"succeeded, so check %1 itself if it matters."_s.arg(service);
}

std::optional<QString> uploadingService(const Probe& probe, const QString& path) {
    const std::optional<QString> owner = service(probe, path);
    if (!owner || *owner == u"iCloud Drive"_s || !clientRunning(probe, *owner)) return std::nullopt;
    return owner;
}

std::optional<QString> warning(const Probe& probe, const QString& target) {
    if (auto stalled = iCloudStalled(probe, target)) return stalled;
    if (const auto owner = service(probe, target); owner && !clientRunning(probe, *owner)) {
        return *owner +
               u" is not running on this computer, so the copies are sitting in its "
               u"folder rather than going anywhere. Open "_s +
               *owner + u" and they will upload."_s;
    }
    const auto free = probe.freeSpace(target);
    if (!free || *free > lowSpace) return std::nullopt;
    return u"The disk holding your copies has only "_s + BackupResult::human(*free) +
           u" free. Copies will start failing soon."_s;
}

} // namespace CloudSync
