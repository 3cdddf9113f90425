#include "shell/Application.h"

#include <QCoreApplication>

namespace {

std::unique_ptr<Settings> settingsAt(const QString& file) {
    return file.isEmpty() ? std::make_unique<Settings>() : std::make_unique<Settings>(file);
}

} // namespace

Application::System Application::System::real() {
    return {QString(), QCoreApplication::arguments(), Backup::Environment::system(),
            {},        FlashModel::System::real(),    SettingsModel::systemInstaller()};
}

Application::Application(Alerts& alerts, System system)
    : settings_(settingsAt(system.settingsFile))
    , flash_(alerts, workers_, std::move(system.flash))
    , stats_(client())
    , account_(client())
    , backup_(*settings_, workers_, std::move(system.backup), system.automaticBackup)
    , updates_(*settings_, workers_, client(), system.arguments, std::move(system.installer)) {}

QNetworkAccessManager& Application::network() {
    if (!network_) network_.emplace();
    return *network_;
}

Http::Client Application::client() {
    return Http::Client([this]() -> QNetworkAccessManager& { return network(); });
}
