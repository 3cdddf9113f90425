// The installation's reach into the system, gathered so tests can stand in for the parts that
// would end the test (starting the new copy, ending the process) or that root cannot feel
// (a folder it may not write to).
#pragma once

#include "update/UpdateInfo.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Updater {

struct InstallSystem {
    QString runningBundle;
    std::function<bool(const QString& path)> writable;
    // Posted to the main thread without waiting.
    std::function<void(const QString& file)> reveal;
    std::function<bool(const QString& program, const QStringList& arguments)> start;
    // Ends the process with status 0; does not return in the real system.
    std::function<void()> exit;
};

// The real one: this process's bundle, the file system, the file manager, process exit.
InstallSystem systemInstall();

std::optional<QString> install(const QString& archive, const UpdateInfo& info,
                               const InstallSystem& system);

} // namespace Updater
