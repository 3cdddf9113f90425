#include "shell/Entry.h"
#include "shell/PenvaleFlasherApp.h"
#include "shell/Shots.h"

int main(int argc, char* argv[]) {
    Entry::Handlers handled = Entry::headlessHandlers();
    // Without a display the headless table's windowed start explains why no window opens.
    if (PenvaleFlasherApp::displayAvailable()) handled[Entry::Mode::windowed] = PenvaleFlasherApp::run;
    handled[Entry::Mode::shots] = Shots::run;
    return Entry::main(argc, argv, handled);
}
