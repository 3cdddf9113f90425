// The update module: "--check-update" and "--fetch-update", the headless mode that needs the
// network.
#include "common/Translations.h"
#include "shell/Modules.h"
#include "update/Updater.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

extern "C" int pv_module_main(int argc, char* argv[], const Entry::Decision*) {
    QCoreApplication app(argc, argv);
    Translations::install();
    const bool fetch = QCoreApplication::arguments().indexOf(u"--fetch-update"_s, 1) > 0;
    return Updater::runCommandLine(fetch ? Updater::Command::fetch : Updater::Command::check);
}
