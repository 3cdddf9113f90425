// The desktop module: the window and the screenshot mode, the part of the program that needs the
// screens (Qt Widgets).
#include "shell/Modules.h"
#include "shell/PenvaleFlasherApp.h"
#include "shell/Shots.h"

extern "C" int pv_module_main(int argc, char* argv[], const Entry::Decision* decision) {
    if (decision->mode == Entry::Mode::shots) return Shots::run(argc, argv, *decision);
    return PenvaleFlasherApp::run(argc, argv, *decision);
}
