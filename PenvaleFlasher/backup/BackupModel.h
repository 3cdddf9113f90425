// The state behind the Backup tab and the backup part of the Settings tab: which drive is backed
// up, where the copies go, whether backups happen on their own, the cloud folders found, and
// what the last run said. Main thread only; runs happen on workers and report back here.
#pragma once

#include "backup/BackupResult.h"
#include "backup/CloudFolder.h"
#include "drives/PvVolume.h"
#include "models/ObservableModel.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class BackupModel : public ObservableModel {
    Q_OBJECT

public:
    explicit BackupModel(QObject* parent = nullptr);

    const QList<PvVolume>& volumes() const { return volumes_; }
    void setVolumes(QList<PvVolume> value) { assign(volumes_, std::move(value)); }

    // Root of the chosen drive.
    const std::optional<QString>& selection() const { return selection_; }
    void setSelection(std::optional<QString> value) { assign(selection_, std::move(value)); }

    const QString& destination() const { return destination_; }
    void setDestination(QString value) { assign(destination_, std::move(value)); }

    bool automatic() const { return automatic_; }
    void setAutomatic(bool value) { assign(automatic_, value); }

    const QList<CloudFolder>& services() const { return services_; }
    void setServices(QList<CloudFolder> value) { assign(services_, std::move(value)); }

    const QString& status() const { return status_; }
    void setStatus(QString value) { assign(status_, std::move(value)); }

    // A run started from the tab is in progress.
    bool busy() const { return busy_; }
    void setBusy(bool value) { assign(busy_, value); }

    const std::optional<QString>& warning() const { return warning_; }
    void setWarning(std::optional<QString> value) { assign(warning_, std::move(value)); }

    // Whether the warning is a problem (true) or only a note (false).
    bool warningIsSerious() const { return warningIsSerious_; }
    void setWarningIsSerious(bool value) { assign(warningIsSerious_, value); }

    // While pinned, rescan() leaves the drive list and selection alone (screenshot mode).
    bool pinned() const { return pinned_; }
    void setPinned(bool value) { pinned_ = value; }

    // The chosen drive, if it is among the volumes.
    std::optional<PvVolume> volume() const;

    // Finds the drives (unless pinned) and the cloud folders, and refreshes the watch.
    void rescan();
    // Installs the automatic backup for the chosen drive, its results shown here.
    void start();
    // Stores path as the destination.
    void choose(const QString& path);
    // A run from the tab on a user-initiated worker: a deep check of every copy, or an
    // ordinary run.
    void runNow(bool deepVerify);
    // Opens the drive's backup folder (or the destination) in the file manager.
    void revealFolder();

    // How revealFolder() shows a folder; tests record instead.
    std::function<void(const QString&)> reveal;

    static inline const QString plugInText =
        QStringLiteral("Plug in a Penvale drive and press Refresh.");
    static inline const QString chooseText =
        QStringLiteral("Choose a folder, or one of the services found on this computer.");
    static inline const QString readyText =
        QStringLiteral("Ready. Press Back up now, or leave it to happen on its own.");
    static inline const QString copyingText = QStringLiteral("Copying...");
    static inline const QString checkingText =
        QStringLiteral("Checking every copy against the drive...");

private:
    friend struct BackupModelProbe; // tests hand results to show()

    void refreshStatus();
    void show(const BackupResult& result);
    std::optional<QString> warningFor(const BackupResult& result) const;

    QList<PvVolume> volumes_;
    std::optional<QString> selection_;
    QString destination_;
    bool automatic_;
    QList<CloudFolder> services_;
    QString status_ = plugInText;
    bool busy_ = false;
    std::optional<QString> warning_;
    bool warningIsSerious_ = true;
    bool pinned_ = false;
};
