// Showing a folder in the desktop's file manager.
#pragma once

#include <QString>

namespace Platform {

// Opens folder in the file manager; does nothing visible when the desktop has none.
void revealFolder(const QString& folder);

} // namespace Platform
