#include "shell/Modules.h"

#include "common/Translations.h"
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <dlfcn.h>

namespace Modules {

namespace {

void say(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
}

} // namespace

void* entry(const char* file, const char* symbol) {
    const std::optional<QString> path =
        Platform::moduleFileFor(QString::fromLatin1(file), Platform::executableFolder());
    if (!path) {
        say(Translations::early("Modules", QT_TRANSLATE_NOOP("Modules", "PenvaleFlasher: %1 is "
                                                                        "missing from this "
                                                                        "installation.\n"))
                .arg(QString::fromLatin1(file)));
        return nullptr;
    }
    // Bound as called: a module is linked with nothing left undefined, so nothing can be
    // missing later, and the window's start does not wait for every symbol. It stays loaded:
    // the process ends with its mode.
    void* module = dlopen(QFile::encodeName(*path).constData(), RTLD_LAZY | RTLD_LOCAL);
    void* found = module ? dlsym(module, symbol) : nullptr;
    if (!found)
        say(Translations::early(
                "Modules", QT_TRANSLATE_NOOP("Modules", "PenvaleFlasher: cannot load %1: %2\n"))
                .arg(*path, QString::fromLocal8Bit(dlerror())));
    return found;
}

Entry::Handler handler(const char* file) {
    return [file](int argc, char* argv[], const Entry::Decision& decision) {
        auto* run = reinterpret_cast<decltype(&pv_module_main)>(entry(file, "pv_module_main"));
        return run ? run(argc, argv, &decision) : 1;
    };
}

} // namespace Modules
