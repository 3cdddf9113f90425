// The desktop module: the window and the screenshot mode, the part of the program that needs the
// screens (Qt Widgets).
#include "common/Translations.h"
#include "shell/Modules.h"
#include "shell/PenvaleFlasherApp.h"
#include "shell/Shots.h"
#include "shell/StartupThread.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <optional>

extern "C" int pv_module_main(int argc, char* argv[], const Entry::Decision* decision) {
    const bool shots = decision->mode == Entry::Mode::shots;
    // Without any display the pictures are drawn off screen; the platform must be chosen before
    // the application object exists.
    if (shots && !Entry::displayAvailable()) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The font configuration takes milliseconds to read: a thread of its own reads it while the
    // toolkit connects to the display. It is done once the application object is, so the
    // toolkit's first font finds it ready, and the toolkit never lets go of the configuration
    // (at a mode's early end) while the thread is still reading it.
    std::optional<StartupThread> fonts(std::in_place, FcInit);
    QApplication qt(argc, argv);
    fonts.reset();
    PenvaleFlasherApp::identify();
    Translations::install();
    return shots ? Shots::run(*decision) : PenvaleFlasherApp::run(*decision);
}
