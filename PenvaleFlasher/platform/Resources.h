// Where the application's resources are: the privileged writer (pv-writer) and the folder
// images/ with the system images.
#pragma once

#include <QString>

#include <optional>

namespace Platform {

// The first folder that exists of: PV_RESOURCES; resources/ beside the folder of the
// executable (a bundle's bin/, or the build tree's PenvaleFlasher/); the installed share
// folder. None when there is none.
std::optional<QString> resourceFolder();

} // namespace Platform
