#include "backup/CloudFolder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace CloudFolders {

namespace {

void add(QList<CloudFolder>& found, const QString& service, const QString& path) {
    if (!QFileInfo(path).isDir()) return;
    for (const CloudFolder& folder : found)
        if (folder.path == path) return;
    found.append({service, path});
}

// A CloudStorage entry belongs to the service its name begins with.
void addStorageEntry(QList<CloudFolder>& found, const QString& name, const QString& path) {
    if (name.startsWith(u"Dropbox"_s)) {
        add(found, u"Dropbox"_s, path);
    } else if (name.startsWith(u"GoogleDrive"_s)) {
        const QString myDrive = path + u"/My Drive"_s;
        add(found, u"Google Drive"_s, QFileInfo::exists(myDrive) ? myDrive : path);
    } else if (name.startsWith(u"OneDrive"_s)) {
        add(found, u"OneDrive"_s, path);
    } else if (name.startsWith(u"Box"_s)) {
        add(found, u"Box"_s, path);
    } else if (name.startsWith(u"iCloud"_s)) {
        add(found, u"iCloud Drive"_s, path);
    }
}

} // namespace

QList<CloudFolder> detect(const QString& home) {
    QList<CloudFolder> found;
    add(found, u"iCloud Drive"_s, home + u"/Library/Mobile Documents/com~apple~CloudDocs"_s);

    const QString storage = home + u"/Library/CloudStorage"_s;
    const QStringList names = QDir(storage).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) addStorageEntry(found, name, storage + u'/' + name);

    add(found, u"Dropbox"_s, home + u"/Dropbox"_s);
    add(found, u"Google Drive"_s, home + u"/Google Drive"_s);
    add(found, u"OneDrive"_s, home + u"/OneDrive"_s);
    add(found, u"Box"_s, home + u"/Box"_s);
    add(found, u"Box"_s, home + u"/Box Sync"_s);

    // Where the Linux clients keep their folders: Dropbox's second account and Maestral in
    // "Dropbox (NAME)", Insync one folder per Google account under ~/Insync.
    for (const QString& name : QDir(home).entryList({u"Dropbox (*)"_s}, QDir::Dirs, QDir::Name))
        add(found, u"Dropbox"_s, home + u'/' + name);
    const QString insync = home + u"/Insync"_s;
    const QStringList accounts =
        QDir(insync).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& account : accounts) add(found, u"Google Drive"_s, insync + u'/' + account);
    return found;
}

} // namespace CloudFolders
