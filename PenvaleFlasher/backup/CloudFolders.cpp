#include "backup/CloudFolder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace CloudServices {

// The clients: Dropbox's own daemon (started as dropboxd, running as "dropbox") and Maestral;
// the OneDrive client and onedriver; Insync for Google Drive. Box has no Linux client.
const QList<CloudService>& all() {
    static const QList<CloudService> services = {
        {iCloudDrive, u"iCloud"_s, {}},
        {dropbox, u"Dropbox"_s, {u"dropbox"_s, u"maestral"_s}},
        {googleDrive, u"GoogleDrive"_s, {u"insync"_s}},
        {oneDrive, u"OneDrive"_s, {u"onedrive"_s, u"onedriver"_s}},
        {box, u"Box"_s, {}},
    };
    return services;
}

const CloudService* named(const QString& name) {
    for (const CloudService& service : all())
        if (service.name == name) return &service;
    return nullptr;
}

} // namespace CloudServices

namespace CloudFolders {

using namespace CloudServices;

namespace {

void add(QList<CloudFolder>& found, const QString& service, const QString& path) {
    if (!QFileInfo(path).isDir()) return;
    for (const CloudFolder& folder : found)
        if (folder.path == path) return;
    found.append({service, path});
}

// A CloudStorage entry belongs to the service its name begins with.
void addStorageEntry(QList<CloudFolder>& found, const QString& name, const QString& path) {
    for (const CloudService& service : all()) {
        if (!name.startsWith(service.storagePrefix)) continue;
        const QString myDrive = path + u"/My Drive"_s;
        const bool google = service.name == googleDrive && QFileInfo::exists(myDrive);
        add(found, service.name, google ? myDrive : path);
        return;
    }
}

} // namespace

QList<CloudFolder> detect(const QString& home) {
    QList<CloudFolder> found;
    add(found, iCloudDrive, home + u"/Library/Mobile Documents/com~apple~CloudDocs"_s);

    const QString storage = home + u"/Library/CloudStorage"_s;
    const QStringList names = QDir(storage).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) addStorageEntry(found, name, storage + u'/' + name);

    add(found, dropbox, home + u"/Dropbox"_s);
    add(found, googleDrive, home + u"/Google Drive"_s);
    add(found, oneDrive, home + u"/OneDrive"_s);
    add(found, box, home + u"/Box"_s);
    add(found, box, home + u"/Box Sync"_s);

    // Where the Linux clients keep their folders: Dropbox's second account and Maestral in
    // "Dropbox (NAME)", Insync one folder per Google account under ~/Insync.
    for (const QString& name : QDir(home).entryList({u"Dropbox (*)"_s}, QDir::Dirs, QDir::Name))
        add(found, dropbox, home + u'/' + name);
    const QString insync = home + u"/Insync"_s;
    const QStringList accounts =
        QDir(insync).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& account : accounts) add(found, googleDrive, insync + u'/' + account);
    return found;
}

} // namespace CloudFolders
