// Stands in for the windowed application in the end-to-end test: from inside a bundle, it
// presses "Check for updates now" and then the update button of a real SettingsModel, and
// prints each status line. A successful update ends the process inside the installation; any
// other end is a failure.
#include "common/Settings.h"
#include "common/Workers.h"
#include "settings/SettingsModel.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The part of the application's world the model needs, as the application makes it.
    Settings settings;
    Workers workers;
    QNetworkAccessManager network;
    SettingsModel model(settings, workers, network, QCoreApplication::arguments(),
                        SettingsModel::systemInstaller());
    QObject::connect(&model, &ObservableModel::changed, [&] {
        static QString last;
        if (model.status() == last) return;
        last = model.status();
        std::printf("%s\n", qPrintable(last));
        std::fflush(stdout);
    });
    QTimer::singleShot(0, [&] {
        [](SettingsModel& m) -> QCoro::Task<> {
            co_await m.checkNow();
            if (!m.found()) QCoreApplication::exit(1);
            m.updateNow();
            QObject::connect(&m, &ObservableModel::changed, [&m] {
                if (!m.busy()) QCoreApplication::exit(1);
            });
        }(model);
    });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    return app.exec();
}
