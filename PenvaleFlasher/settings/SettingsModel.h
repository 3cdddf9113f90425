// The model of the update controls: the running version, the automatic-check switch, the update
// on offer (and its banner and notes), one status line, and whether a check or an update runs.
#pragma once

#include "models/ObservableModel.h"
#include "update/UpdateInfo.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class Settings;
class Workers;

class SettingsModel : public ObservableModel {
    Q_OBJECT

public:
    // Replaces the running bundle; on success the process ends inside it. Runs on a worker.
    using Installer =
        std::function<std::optional<QString>(const QString& archive, const UpdateInfo& info)>;
    // The real installation: this process's bundle replaced, the new copy started.
    static Installer systemInstaller();

    // settings, workers and network outlive the model. arguments are the process's own (for
    // "--updated").
    SettingsModel(Settings& settings, Workers& workers, QNetworkAccessManager& network,
                  const QStringList& arguments, Installer installer, QObject* parent = nullptr);

    const QString& version() const { return version_; }
    bool automatic() const { return automatic_; }
    // The switch "Check for updates automatically": stored at once.
    void setAutomatic(bool value);
    const std::optional<UpdateInfo>& found() const { return found_; }
    void setFound(std::optional<UpdateInfo> value) { assign(found_, std::move(value)); }
    bool bannerDismissed() const { return bannerDismissed_; }
    void setBannerDismissed(bool value) { assign(bannerDismissed_, value); }
    bool showingNotes() const { return showingNotes_; }
    void setShowingNotes(bool value) { assign(showingNotes_, value); }
    const QString& status() const { return status_; }
    void setStatus(QString value) { assign(status_, std::move(value)); }
    bool busy() const { return busy_; }
    void setBusy(bool value) { assign(busy_, value); }
    // Other work runs that an update would cut short (a write, a backup from its tab): no update
    // starts, and one already downloaded waits for the end of it to be installed.
    bool held() const { return held_; }
    void setHeld(bool value);

    // The silent check of a launch; returns at once and speaks only about an update. The task
    // ends with the check; nobody has to wait for it.
    QCoro::Task<> checkOnLaunch();
    // "Check for updates now": always reports what the server offers.
    QCoro::Task<> checkNow();
    // "Skip this version".
    void skip();
    // The banner's update button; returns at once.
    void updateNow();

    // "Last checked %1." with the locale's abbreviated date and short time.
    static QString lastCheckedText(const QDateTime& when, const QLocale& locale);

private:
    QCoro::Task<> update(UpdateInfo offer);
    QCoro::Task<> install(QString archive, UpdateInfo offer);
    void offer(UpdateInfo info);

    Settings& settings_;
    Workers& workers_;
    QNetworkAccessManager& network_;
    Installer installer_;
    QString version_;
    bool automatic_ = true;
    std::optional<UpdateInfo> found_;
    bool bannerDismissed_ = false;
    bool showingNotes_ = false;
    QString status_;
    bool busy_ = false;
    bool held_ = false;
    // A verified download waiting for the held work to end.
    std::optional<std::pair<QString, UpdateInfo>> waiting_;
};
