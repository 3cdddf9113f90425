// The composition root: the one place that builds the application's world (its settings, worker
// pools, HTTP client and what it asks of the computer) and the six models, each handed what it
// needs. The window and the screenshot mode take their models from here; a test builds its own
// Application with stand-ins in System.
#pragma once

#include "account/AccountModel.h"
#include "backup/BackupModel.h"
#include "common/Settings.h"
#include "common/Workers.h"
#include "history/HistoryModel.h"
#include "installer/Alerts.h"
#include "installer/FlashModel.h"
#include "settings/SettingsModel.h"
#include "stats/StatsModel.h"

#include <QNetworkAccessManager>
#include <QStringList>

#include <memory>

class Application {
public:
    // What the application asks of the computer; real() is this machine's.
    struct System {
        QString settingsFile;  // a store of its own (INI); empty for the user's store
        QStringList arguments; // the process's own, for "--updated"
        Backup::Environment backup;
        AutomaticBackup::Intervals automaticBackup;
        FlashModel::System flash;
        SettingsModel::Installer installer;
        // The system's package manager installed this copy, and alone updates it.
        bool updatedBySystem = false;

        static System real();
    };

    // Made on the main thread of a running QCoreApplication (or QApplication). alerts shows the
    // installer's alerts and must outlive the application object.
    Application(Alerts& alerts, System system);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Settings& settings() { return *settings_; }
    Workers& workers() { return workers_; }
    // Made the first time it is asked for, by a model or here.
    QNetworkAccessManager& network();

    FlashModel& flash() { return flash_; }
    StatsModel& stats() { return stats_; }
    HistoryModel& history() { return history_; }
    AccountModel& account() { return account_; }
    BackupModel& backup() { return backup_; }
    SettingsModel& updates() { return updates_; }

private:
    // A client that makes the manager when a model first needs it.
    Http::Client client();

    // Declared in the order they are needed; destroyed the other way round, so the models go
    // first and the workers then wait for what the models left running.
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<QNetworkAccessManager> network_;
    Workers workers_;

    FlashModel flash_;
    StatsModel stats_;
    HistoryModel history_;
    AccountModel account_;
    BackupModel backup_;
    SettingsModel updates_;
};
