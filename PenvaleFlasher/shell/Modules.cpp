#include "shell/Modules.h"

#include "platform/Resources.h"

#include <QFile>

#include <cstdio>
#include <dlfcn.h>

namespace Modules {

Entry::Handler handler(const char* file) {
    return [file](int argc, char* argv[], const Entry::Decision& decision) {
        const std::optional<QString> path =
            Platform::moduleFileFor(QString::fromLatin1(file), Platform::executableFolder());
        if (!path) {
            std::fprintf(stderr, "PenvaleFlasher: %s is missing from this installation.\n", file);
            return 1;
        }
        // Bound as called: a module is linked with nothing left undefined, so nothing can be
        // missing later, and the window's start does not wait for every symbol.
        void* module = dlopen(QFile::encodeName(*path).constData(), RTLD_LAZY | RTLD_LOCAL);
        auto* run =
            module ? reinterpret_cast<decltype(&pv_module_main)>(dlsym(module, "pv_module_main"))
                   : nullptr;
        if (!run) {
            std::fprintf(stderr, "PenvaleFlasher: cannot load %s: %s\n", qPrintable(*path),
                         dlerror());
            return 1;
        }
        // The module stays loaded: the process ends with its mode.
        return run(argc, argv, &decision);
    };
}

} // namespace Modules
