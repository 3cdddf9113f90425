// Change notification on the direct entries of one folder: writes into its files, new, removed
// and renamed entries, changed attributes. Lives on the thread that opened it and reports there,
// through that thread's event loop.
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Platform {

class FolderWatch {
public:
    virtual ~FolderWatch() = default;

    // Watches folder; changed runs once for each batch of events. None when the folder cannot
    // be watched. Closing (destroying) the watch stops the reports at once.
    static std::unique_ptr<FolderWatch> open(const QString& folder, std::function<void()> changed);

protected:
    FolderWatch() = default;
};

} // namespace Platform
