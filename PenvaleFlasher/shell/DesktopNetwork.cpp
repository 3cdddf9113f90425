// The desktop module's own definitions of the network calls (shell/NetworkCalls.h): each goes
// through the table of the update module, loaded the first time one is called. Linked into the
// desktop module ahead of the libraries, so their network code is never pulled in.
#include "shell/Modules.h"
#include "shell/NetworkCalls.h"

#include <QtGlobal>

namespace {

const NetworkCalls& calls() {
    static const NetworkCalls* const loaded = [] {
        auto* table = reinterpret_cast<decltype(&pv_network_calls)>(
            Modules::entry("penvale-flasher-update.so", "pv_network_calls"));
        // A broken installation: said on standard error already; nothing can be sent.
        if (!table) qFatal("PenvaleFlasher: the network is missing from this installation.");
        return table();
    }();
    return *loaded;
}

} // namespace

std::unique_ptr<QNetworkAccessManager> Http::newManager() {
    return calls().newManager();
}

QCoro::Task<std::unique_ptr<CloudClient>> CloudClient::create(QNetworkAccessManager& network) {
    return calls().cloudClient(network);
}

QCoro::Task<bool> SessionTokenStore::setToken(std::optional<QString> token) {
    return calls().setToken(std::move(token));
}

QCoro::Task<UpdateCheck> Updater::check(Settings& settings, Http::Client network) {
    return calls().check(settings, std::move(network));
}

QCoro::Task<Updater::Downloaded> Updater::download(UpdateInfo info, Progress progress,
                                                   DownloadLimits limits) {
    return calls().download(std::move(info), std::move(progress), limits);
}
