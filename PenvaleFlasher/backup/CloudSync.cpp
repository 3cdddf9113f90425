/*
 * Judges whether copies placed in a folder will get off this computer, with every fact taken from
 * a Probe. A path is normalised, owner() matches it against the detected cloud folders, and the
 * service found there is looked up among the running applications. warning() tries iCloud uploads,
 * then the sync client, then free space, and returns the first complaint, so one warning can hide
 * a later one. Where the probe cannot tell the iCloud items or the free space, that check stays
 * quiet.
 */
#include "backup/CloudSync.h"

#include "backup/BackupResult.h"
#include "backup/CloudFolder.h"
#include "backup/CloudProbe.h"
#include "platform/RunningApplications.h"
#include "platform/Storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace CloudSync {

namespace {

// Ending both sides of a prefix comparison in "/" keeps "/h/Dropbox" from claiming "/h/Dropbox2".
// The root "/" already ends in one and is not doubled.
QString withSlash(QString path) {
    if (!path.endsWith(u'/')) path += u'/';
    return path;
}

// Whether the folder is where one of those clients keeps it, so that its client not running is
// known. Anything else (a CloudStorage folder, ~/Google Drive, a folder some other tool
// mounts) may be kept by a client this check does not know, and gets no "not running".
bool keptByKnownClient(const QString& home, const CloudFolder& folder) {
    const QFileInfo info(folder.path);
    const QString parent = info.path(), name = info.fileName();
    if (folder.service == CloudServices::dropbox)
        return parent == home &&
               (name == u"Dropbox"_s || (name.startsWith(u"Dropbox ("_s) && name.endsWith(u')')));
    if (folder.service == CloudServices::oneDrive) return folder.path == home + u"/OneDrive"_s;
    if (folder.service == CloudServices::googleDrive) return parent == home + u"/Insync"_s;
    // iCloud Drive and Box end up here: neither has a client listed to look for.
    return false;
}

// The detected folder that holds path: the longest match, the first found among equals.
std::optional<CloudFolder> owner(const Probe& probe, const QString& path) {
    const QString target = withSlash(normalised(probe, path));
    std::optional<CloudFolder> best;
    qsizetype bestLength = -1;
    for (const CloudFolder& folder : CloudFolders::detect(probe.home())) {
        const QString prefix = withSlash(normalised(probe, folder.path));
        // A path equal to the folder itself matches too, since both sides end in a slash.
        if (!target.startsWith(prefix) || prefix.size() <= bestLength) continue;
        best = folder;
        bestLength = prefix.size();
    }
    return best;
}

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(CloudSync)
};

// Counts the files under target that iCloud has neither uploaded nor is uploading, and quotes the
// first upload error met among them. None when target lies elsewhere, the items cannot be listed
// or nothing is stalled.
std::optional<QString> iCloudStalled(const Probe& probe, const QString& target) {
    if (!target.startsWith(probe.home() + u"/Library/Mobile Documents"_s)) return std::nullopt;
    const auto items = probe.cloudItems(target);
    if (!items) return std::nullopt;
    const QDateTime now = probe.now();
    int stalled = 0;
    std::optional<QString> error;
    for (const Platform::CloudItem& item : *items) {
        if (!item.regularFile || !item.cloudItem || item.uploaded || item.uploading) continue;
        // A file created 119 seconds ago is passed over, one created 120 seconds ago counts. An
        // item without a creation time counts at once.
        if (item.created && item.created->secsTo(now) < freshSeconds) continue;
        ++stalled;
        if (!error && item.uploadError) error = item.uploadError;
    }
    if (stalled == 0) return std::nullopt;
    if (error)
        return (stalled == 1 ? Texts::tr("iCloud has not uploaded 1 copy. iCloud says: %1")
                             : Texts::tr("iCloud has not uploaded %n copies. iCloud says: %1",
                                         nullptr, stalled))
            .arg(*error);
    return stalled == 1
               ? Texts::tr("iCloud has not uploaded 1 copy yet. If that does not clear, check your "
                           "iCloud storage: a full account refuses uploads silently.")
               : Texts::tr("iCloud has not uploaded %n copies yet. If that does not clear, check "
                           "your iCloud storage: a full account refuses uploads silently.",
                           nullptr, stalled);
}

} // namespace

Probe Probe::system() {
    // The values are matched to Probe's fields by position, so the two orders must stay the same.
    return {Platform::homeFolder, Platform::runningApplications, Platform::freeSpace,
            Platform::cloudItems, [] { return QDateTime::currentDateTimeUtc(); }};
}

// Works on the text alone: links are not resolved, and "~name" is left as it is because only "~"
// and "~/" stand for the home folder.
QString normalised(const Probe& probe, const QString& path) {
    QString expanded = path;
    if (expanded == u"~"_s || expanded.startsWith(u"~/"_s))
        expanded = probe.home() + expanded.mid(1);
    return QDir::cleanPath(expanded);
}

std::optional<QString> service(const Probe& probe, const QString& path) {
    const std::optional<CloudFolder> folder = owner(probe, path);
    if (!folder) return std::nullopt;
    return folder->service;
}

bool clientRunning(const Probe& probe, const QString& service) {
    const CloudService* known = CloudServices::named(service);
    // Not knowing a client must not read as "not running", so such a service counts as running.
    if (!known || known->clients.isEmpty()) return true;
    const QStringList running = probe.runningApplications();
    // One of the clients is enough. The match is exact, case included, so the probe has to report
    // names spelled as in CloudServices::all().
    for (const QString& name : known->clients)
        if (running.contains(name)) return true;
    return false;
}

QString uploadNote(const QString& service) {
    return Texts::tr("The copies reach %1's folder and %1 uploads them. Linux does not report "
                     "whether that succeeded, so check %1 itself if it matters.")
        .arg(service);
}

std::optional<QString> uploadingService(const Probe& probe, const QString& path) {
    const std::optional<QString> owner = service(probe, path);
    if (!owner || *owner == CloudServices::iCloudDrive || !clientRunning(probe, *owner))
        return std::nullopt;
    return owner;
}

std::optional<QString> warning(const Probe& probe, const QString& target) {
    if (auto stalled = iCloudStalled(probe, target)) return stalled;
    if (const auto folder = owner(probe, target); folder &&
                                                  keptByKnownClient(probe.home(), *folder) &&
                                                  !clientRunning(probe, folder->service)) {
        return Texts::tr("%1 is not running on this computer, so the copies are sitting in its "
                         "folder rather than going anywhere. Open %1 and they will upload.")
            .arg(folder->service);
    }
    const auto free = probe.freeSpace(target);
    // 67,108,863 free bytes still warn, 67,108,864 do not.
    if (!free || *free > lowSpace) return std::nullopt;
    return Texts::tr("The disk holding your copies has only %1 free. Copies will start failing "
                     "soon.")
        .arg(BackupResult::human(*free));
}

} // namespace CloudSync
