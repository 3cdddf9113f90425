// Showing one file, selected, in the desktop's file manager.
#pragma once

#include <QString>

namespace Platform {

// Asks the file manager to show file; does nothing visible when the desktop has none.
// Main thread only.
void revealFile(const QString& file);

} // namespace Platform
