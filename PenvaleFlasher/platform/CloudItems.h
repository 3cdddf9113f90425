// The cloud-storage properties a sync service keeps for the files in its folder (iCloud's item
// properties). Only some platforms have them; elsewhere the question has no answer.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace Platform {

struct CloudItem {
    bool regularFile = false;
    bool cloudItem = false; // the service tracks it
    bool uploaded = false;
    bool uploading = false;
    std::optional<QString> uploadError; // the service's own description
    std::optional<QDateTime> created;

    bool operator==(const CloudItem&) const = default;
};

// Every item below folder, recursively, whose properties could be read. None when the platform
// keeps no such properties (Linux) or the folder cannot be walked.
std::optional<QList<CloudItem>> cloudItems(const QString& folder);

} // namespace Platform
