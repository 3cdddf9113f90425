// The cloud-storage folders on this computer, offered as backup destinations.
#pragma once

#include <QList>
#include <QString>

struct CloudFolder {
    QString service; // "iCloud Drive", "Dropbox", "Google Drive", "OneDrive" or "Box"
    QString path;

    bool operator==(const CloudFolder&) const = default;
};

namespace CloudFolders {

// The folders found, in discovery order, each path once: iCloud Drive, the CloudStorage
// folders by name, the older fixed locations in the home folder, then the Linux clients'
// own: "Dropbox (NAME)" folders and the accounts under ~/Insync, by name.
QList<CloudFolder> detect(const QString& home);

} // namespace CloudFolders
