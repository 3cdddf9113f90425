#include "shell/Application.h"

#include "update/Updater.h"

#include <QCoreApplication>

namespace {

std::unique_ptr<Settings> settingsAt(const QString& file) {
    return file.isEmpty() ? std::make_unique<Settings>() : std::make_unique<Settings>(file);
}

} // namespace

Application::System Application::System::real() {
    return {QString(),
            QCoreApplication::arguments(),
            Backup::Environment::system(),
            {},
            FlashModel::System::real(),
            SettingsModel::systemInstaller(),
            Updater::updatedBySystem()};
}

Application::Application(Alerts& alerts, System system)
    : settings_(settingsAt(system.settingsFile))
    , flash_(alerts, workers_, std::move(system.flash))
    , stats_(client())
    , account_(client())
    , backup_(*settings_, workers_, std::move(system.backup), system.automaticBackup)
    , updates_(*settings_, workers_, client(), system.arguments, std::move(system.installer)) {
    updates_.setUpdatedBySystem(system.updatedBySystem);
    // An update ends this process, and the writer with it: it waits while a write or a backup
    // from its tab runs. A restore runs on the main thread, so nothing can start during one.
    const auto hold = [this] { updates_.setHeld(flash_.busy() || backup_.busy()); };
    QObject::connect(&flash_, &ObservableModel::changed, &updates_, hold);
    QObject::connect(&backup_, &ObservableModel::changed, &updates_, hold);
    // Documents put back from a backup show in the History tab at once.
    QObject::connect(&backup_, &BackupModel::drivePutBack, &history_, [this](const QString& root) {
        if (history_.drives().root() == root) history_.loadDocuments();
    });
}

QNetworkAccessManager& Application::network() {
    if (!network_) network_ = Http::newManager();
    return *network_;
}

Http::Client Application::client() {
    return Http::Client([this]() -> QNetworkAccessManager& { return network(); });
}
