// Showing a folder, or one file selected, in the desktop's file manager.
#pragma once

#include <QString>

namespace Platform {

// Opens folder in the file manager; does nothing visible when the desktop has none.
void revealFolder(const QString& folder);

// Asks the file manager to show file selected, else opens its folder (never the file itself);
// does nothing visible when the desktop has none.
void revealFile(const QString& file);

} // namespace Platform
