// What the cloud-folder and sync checks ask of the computer: the real platform by default, a
// fake in tests (a fake home folder, running clients, free space, iCloud item states).
#pragma once

#include "platform/CloudItems.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace CloudSync {

struct Probe {
    std::function<QString()> home;
    std::function<QStringList()> runningApplications;
    std::function<std::optional<int64_t>(const QString&)> freeSpace;
    std::function<std::optional<QList<Platform::CloudItem>>(const QString&)> cloudItems;
    std::function<QDateTime()> now;

    // The platform's own answers.
    static Probe system();
};

} // namespace CloudSync
