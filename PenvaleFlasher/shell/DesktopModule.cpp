// The desktop module: the window and the screenshot mode, the part of the program that needs the
// screens (Qt Widgets).
#include "shell/Modules.h"
#include "shell/PenvaleFlasherApp.h"
#include "shell/Shots.h"
#include "shell/StartupThread.h"

#include <fontconfig/fontconfig.h>

extern "C" int pv_module_main(int argc, char* argv[], const Entry::Decision* decision) {
    // The font configuration takes milliseconds to read: a thread of its own reads it while the
    // toolkit connects to the display, and the toolkit's first font finds it ready.
    const StartupThread fonts(FcInit);
    if (decision->mode == Entry::Mode::shots) return Shots::run(argc, argv, *decision);
    return PenvaleFlasherApp::run(argc, argv, *decision);
}
