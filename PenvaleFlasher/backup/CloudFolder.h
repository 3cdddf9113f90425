// The cloud-storage folders on this computer, offered as backup destinations, and the services
// they belong to.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A cloud service this app knows.
struct CloudService {
    QString name;          // as shown, and as a CloudFolder names its service
    QString storagePrefix; // what the names of its ~/Library/CloudStorage entries begin with
    QStringList clients;   // its Linux clients' process names; none known: never "not running"
};

namespace CloudServices {

inline const QString iCloudDrive = QStringLiteral("iCloud Drive");
inline const QString dropbox = QStringLiteral("Dropbox");
inline const QString googleDrive = QStringLiteral("Google Drive");
inline const QString oneDrive = QStringLiteral("OneDrive");
inline const QString box = QStringLiteral("Box");

// Every known service, in the order the Settings tab names those not found.
const QList<CloudService>& all();
// The known service of that name, or none.
const CloudService* named(const QString& name);

} // namespace CloudServices

struct CloudFolder {
    QString service; // one of CloudServices' names
    QString path;

    bool operator==(const CloudFolder&) const = default;
};

namespace CloudFolders {

// The folders found, in discovery order, each path once: iCloud Drive, the CloudStorage
// folders by name, the older fixed locations in the home folder, then the Linux clients'
// own: "Dropbox (NAME)" folders and the accounts under ~/Insync, by name.
QList<CloudFolder> detect(const QString& home);

} // namespace CloudFolders
