// The executable: it finds the entry module and hands it the process. It links nothing but the C
// library, so every library a mode loads is bound in that mode's own module, against the
// libraries it needs, not looked for first in a list of libraries the executable holds.
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr const char* entryModule = "penvale-flasher-entry.so";

// The entry module beside the executable (the build tree, a bundle's bin/), else in
// lib/penvale-flasher of the installed prefix, as Platform::moduleFileFor finds the others;
// false when neither holds it.
bool findEntryModule(char (&path)[PATH_MAX]) {
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return false;
    program[length] = '\0';
    char* slash = strrchr(program, '/');
    if (!slash) return false;
    *slash = '\0';
    static constexpr const char* folders[] = {"", "/../lib/penvale-flasher"};
    for (const char* folder : folders) {
        const int written = snprintf(path, sizeof path, "%s%s/%s", program, folder, entryModule);
        if (written > 0 && size_t(written) < sizeof path && access(path, R_OK) == 0) return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // Said in English: the translations live in the module that is missing.
    char path[PATH_MAX];
    if (!findEntryModule(path)) {
        fprintf(stderr, "PenvaleFlasher: %s is missing from this installation.\n", entryModule);
        return 1;
    }
    void* module = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    using Main = int (*)(int, char*[]);
    const auto run = module ? reinterpret_cast<Main>(dlsym(module, "pv_entry_main")) : nullptr;
    if (!run) {
        fprintf(stderr, "PenvaleFlasher: cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    return run(argc, argv);
}
