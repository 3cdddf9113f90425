// The entry module: the dispatch and the headless modes, on Qt Core alone. The modes that need
// more are the modules it loads for them.
#include "shell/Entry.h"
#include "shell/Modules.h"

extern "C" int pv_entry_main(int argc, char* argv[]) {
    Entry::Handlers handled = Entry::headlessHandlers();
    const Entry::Handler desktop = Modules::handler("penvale-flasher-desktop.so");
    // Without a display the headless table's windowed start explains why no window opens.
    if (Entry::displayAvailable()) handled[Entry::Mode::windowed] = desktop;
    handled[Entry::Mode::shots] = desktop;
    handled[Entry::Mode::updateCommand] = Modules::handler("penvale-flasher-update.so");
    return Entry::main(argc, argv, handled);
}
