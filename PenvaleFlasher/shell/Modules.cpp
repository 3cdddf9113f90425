#include "shell/Modules.h"

#include "platform/Resources.h"

#include <QFile>

#include <cstdio>
#include <dlfcn.h>

namespace Modules {

void* entry(const char* file, const char* symbol) {
    const std::optional<QString> path =
        Platform::moduleFileFor(QString::fromLatin1(file), Platform::executableFolder());
    if (!path) {
        std::fprintf(stderr, "PenvaleFlasher: %s is missing from this installation.\n", file);
        return nullptr;
    }
    // Bound as called: a module is linked with nothing left undefined, so nothing can be
    // missing later, and the window's start does not wait for every symbol. It stays loaded:
    // the process ends with its mode.
    void* module = dlopen(QFile::encodeName(*path).constData(), RTLD_LAZY | RTLD_LOCAL);
    void* found = module ? dlsym(module, symbol) : nullptr;
    if (!found)
        std::fprintf(stderr, "PenvaleFlasher: cannot load %s: %s\n", qPrintable(*path), dlerror());
    return found;
}

Entry::Handler handler(const char* file) {
    return [file](int argc, char* argv[], const Entry::Decision& decision) {
        auto* run = reinterpret_cast<decltype(&pv_module_main)>(entry(file, "pv_module_main"));
        return run ? run(argc, argv, &decision) : 1;
    };
}

} // namespace Modules
