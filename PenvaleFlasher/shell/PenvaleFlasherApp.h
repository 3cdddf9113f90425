// The desktop application: a QApplication that names itself to the desktop, the six models built
// once by the composition root and kept for the life of the process, and the one window.
#pragma once

#include "shell/Entry.h"

namespace PenvaleFlasherApp {

// Application name, organisation and desktop entry, as the menu entry and the window manager see
// them; set before any window exists.
void identify();

// The windowed start, on the application object made, named and translated for it, where a
// display is available; returns when the window is closed.
int run(const Entry::Decision& decision);

} // namespace PenvaleFlasherApp
