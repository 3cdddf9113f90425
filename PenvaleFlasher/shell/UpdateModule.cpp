// The update module: "--check-update" and "--fetch-update", the headless mode that needs the
// network, and the network calls of the window (shell/NetworkCalls.h).
#include "common/Translations.h"
#include "shell/Modules.h"
#include "shell/NetworkCalls.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

extern "C" int pv_module_main(int argc, char* argv[], const Entry::Decision*) {
    QCoreApplication app(argc, argv);
    Translations::install();
    const bool fetch = QCoreApplication::arguments().indexOf(u"--fetch-update"_s, 1) > 0;
    return Updater::runCommandLine(fetch ? Updater::Command::fetch : Updater::Command::check);
}

extern "C" const NetworkCalls* pv_network_calls() {
    static const NetworkCalls calls{&Http::newManager, &CloudClient::create,
                                    &SessionTokenStore::setToken, &Updater::check,
                                    &Updater::download};
    return &calls;
}
