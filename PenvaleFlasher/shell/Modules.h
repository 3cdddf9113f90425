// The program is modules behind one small executable. The entry module (penvale-flasher-entry.so,
// Qt Core) reads the arguments and runs the headless modes; the parts that need more are modules
// it loads only for the modes that use them, so that a headless start loads neither a toolkit nor
// the network: the window and the screenshot mode (penvale-flasher-desktop.so, Qt Widgets) and
// the update command (penvale-flasher-update.so, the network). The person still has one command.
#pragma once

#include "shell/Entry.h"

// What the entry module exports to the executable: the whole process.
extern "C" int pv_entry_main(int argc, char* argv[]);

// What every other module exports: the handler of the modes it runs.
extern "C" int pv_module_main(int argc, char* argv[], const Entry::Decision* decision);

namespace Modules {

// The entry point of that name in the module file (found by Platform::moduleFileFor), which is
// loaded first if it is not yet; null, said on standard error, when the file is missing or
// cannot be loaded.
void* entry(const char* file, const char* symbol);

// The handler that loads the module file and hands it the mode. A module that is missing or
// cannot be loaded is reported on standard error; status 1.
Entry::Handler handler(const char* file);

} // namespace Modules
