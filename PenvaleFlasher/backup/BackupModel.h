// The state behind the Backup tab and the backup part of the Settings tab: which drive is backed
// up, where the copies go, whether backups happen on their own, the cloud folders found, and
// what the last run said. Main thread only; runs happen on workers and report back here.
#pragma once

#include "backup/AutomaticBackup.h"
#include "backup/BackupEnvironment.h"
#include "backup/BackupRestore.h"
#include "backup/BackupResult.h"
#include "backup/CloudFolder.h"
#include "models/DriveChoice.h"
#include "models/ObservableModel.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Settings;
class Workers;

class BackupModel : public ObservableModel {
    Q_OBJECT

public:
    // Reads and stores the destination in settings; runs from the tab go to the user-initiated
    // workers, automatic runs (at the given intervals) to the utility ones; every run works in
    // environment.
    BackupModel(Settings& settings, Workers& workers,
                Backup::Environment environment = Backup::Environment::system(),
                AutomaticBackup::Intervals intervals = {}, QObject* parent = nullptr);

    // The drives found and the one backed up; its changes are this model's.
    DriveChoice& drives() { return drives_; }
    const DriveChoice& drives() const { return drives_; }

    const QString& destination() const { return destination_; }
    void setDestination(QString value) { assign(destination_, std::move(value)); }

    bool automatic() const { return automatic_; }
    void setAutomatic(bool value) { assign(automatic_, value); }
    // The switch on the Settings tab: sets automatic, stores it as "backupAutomatic", and re-arms
    // the drive watch, which reads the stored value.
    void switchAutomatic(bool on);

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

    // Finds the drives (unless pinned) and the cloud folders, and refreshes the watch.
    void rescan();
    // Installs the automatic backup for the chosen drive, its results shown here while no run
    // from the tab is in progress.
    void start();
    // Stores path as the destination.
    void choose(const QString& path);
    // A run from the tab on a user-initiated worker: an ordinary run, or one that checks every
    // copy against the drive. Busy until its own result arrives.
    enum class Run { ordinary, checkingEveryCopy };
    void runNow(Run run);
    // Opens the drive's backup folder (or the destination) in the file manager.
    void revealFolder();

    // The backups in the destination that can be put back onto a drive, found at each rescan.
    const QList<BackupRestore::Found>& backupsFound() const { return backupsFound_; }
    void setBackupsFound(QList<BackupRestore::Found> value) {
        assign(backupsFound_, std::move(value));
    }
    // Whether "Put a backup back on this drive…" can start: a drive, a backup, nothing running.
    bool canPutBack() const { return drives_.volume() && !backupsFound_.isEmpty() && !busy_; }
    // Puts the backup in folder back onto the chosen drive on a user-initiated worker; busy
    // until its report arrives, with its progress in putBackProgress.
    void putBack(const QString& folder);
    const std::optional<BackupRestore::Progress>& putBackProgress() const {
        return putBackProgress_;
    }
    void setPutBackProgress(std::optional<BackupRestore::Progress> value);
    // Shows a run's result: the status with its time and folder, and the warning or note.
    void showResult(const BackupResult& result);

    // How revealFolder() shows a folder; tests record instead.
    std::function<void(const QString&)> reveal;

Q_SIGNALS:
    // An automatic run ended with this result (shown or not: a run from the tab may own the
    // status at that moment).
    void automaticRunEnded(const BackupResult& result);
    // Files were put back onto the drive at root: what shows the drive's documents reads it anew.
    void drivePutBack(const QString& root);

public:
    // What the Backup and Settings tabs show for the destination while none is chosen.
    static QString noFolderText() { return tr("No folder chosen"); }
    static QString chooseText() {
        return tr("Choose a folder, or one of the services found on this computer.");
    }
    static QString readyText() {
        return tr("Ready. Press Back up now, or leave it to happen on its own.");
    }
    static QString copyingText() { return tr("Copying..."); }
    static QString checkingText() { return tr("Checking every copy against the drive..."); }
    static QString putBackText() { return tr("Put a backup back on this drive…"); }

private:
    void refreshStatus();
    void tabRunEnded(const BackupResult& result);
    void putBackEnded(const QString& root, const BackupRestore::Report& report);
    std::optional<QString> warningFor(const BackupResult& result) const;

    Settings& settings_;
    Workers& workers_;
    Backup::Environment environment_;
    DriveChoice drives_;
    AutomaticBackup automaticRuns_;
    int tabRuns_ = 0; // runs from the tab whose result has not arrived
    QString destination_;
    bool automatic_;
    QList<CloudFolder> services_;
    QString status_ = DriveChoice::plugInText();
    bool busy_ = false;
    std::optional<QString> warning_;
    bool warningIsSerious_ = true;
    QList<BackupRestore::Found> backupsFound_;
    std::optional<BackupRestore::Progress> putBackProgress_;
};
