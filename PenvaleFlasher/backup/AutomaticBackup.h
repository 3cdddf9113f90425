// Automatic backups while the application is open: a repeating timer, and a watch on the
// drive's top folder whose events restart a settle timer, so a burst of saves makes one run.
// Lives on the main thread; the runs go to the utility workers, one at a time.
#pragma once

#include "backup/BackupEnvironment.h"
#include "backup/BackupResult.h"
#include "drives/PvVolume.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Settings;
class Workers;

namespace Platform {
class FolderWatch;
}

// How often automatic runs happen; tests shorten them.
struct AutomaticIntervals {
    std::chrono::milliseconds repeat{300'000}; // a run however quiet the drive is
    std::chrono::milliseconds settle{3'000};   // after the last change seen on the drive
};

class AutomaticBackup : public QObject {
    Q_OBJECT

public:
    using Intervals = AutomaticIntervals;

    using VolumeProvider = std::function<std::optional<PvVolume>()>;
    using ResultReceiver = std::function<void(const BackupResult&)>;

    // Reads "backupAutomatic" and the destination from settings at every run and rewatch.
    AutomaticBackup(Settings& settings, Workers& workers, Backup::Environment environment,
                    Intervals intervals = {}, QObject* parent = nullptr);
    ~AutomaticBackup() override;

    // Installs the provider of the volume to back up and the receiver of the results (replacing
    // earlier ones), restarts the repeating timer, and rewatches.
    void start(VolumeProvider currentVolume, ResultReceiver report);
    // One run on a utility worker, when automatic backup is on, a destination is set, the
    // provider gives a volume and no automatic run is on its way. A run that finds the folder
    // held by another skips and reports nothing; otherwise the result reaches the receiver.
    void runNow();
    // Re-creates the watch on the current volume's top folder for the current settings.
    void rewatch();

private:
    std::optional<PvVolume> currentVolume() const;

    Settings& settings_;
    Workers& workers_;
    Backup::Environment environment_;
    VolumeProvider currentVolume_;
    ResultReceiver report_;
    QTimer repeat_;
    QTimer settle_;
    std::unique_ptr<Platform::FolderWatch> watch_;
    bool running_ = false; // the next tick need not queue another
};
