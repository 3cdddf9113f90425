#include "backup/AutomaticBackup.h"

#include "backup/Backup.h"
#include "common/Settings.h"
#include "common/Workers.h"
#include "platform/FolderWatch.h"

AutomaticBackup::AutomaticBackup(Settings& settings, Workers& workers,
                                 Backup::Environment environment, Intervals intervals,
                                 QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , workers_(workers)
    , environment_(std::move(environment)) {
    repeat_.setInterval(intervals.repeat);
    connect(&repeat_, &QTimer::timeout, this, &AutomaticBackup::runNow);
    // One-shot and restarted by every change: the run follows the last change. A coarse timer
    // may fire up to 5% early, inside the burst it waits out.
    settle_.setSingleShot(true);
    settle_.setTimerType(Qt::PreciseTimer);
    settle_.setInterval(intervals.settle);
    connect(&settle_, &QTimer::timeout, this, &AutomaticBackup::runNow);
}

AutomaticBackup::~AutomaticBackup() = default;

void AutomaticBackup::start(VolumeProvider currentVolume, ResultReceiver report) {
    currentVolume_ = std::move(currentVolume);
    report_ = std::move(report);
    repeat_.start();
    rewatch();
}

std::optional<PvVolume> AutomaticBackup::currentVolume() const {
    return currentVolume_ ? currentVolume_() : std::nullopt;
}

void AutomaticBackup::runNow() {
    const QString folder = settings_.backupDestination();
    if (!settings_.backupAutomatic() || folder.isEmpty() || running_) return;
    const std::optional<PvVolume> volume = currentVolume();
    if (!volume) return;
    running_ = true;
    workers_.run(
        Workers::Priority::utility, this,
        [volume = *volume, folder, environment = environment_] {
            // None when a run from the tab or the headless mode holds the folder: skip this one.
            return Backup::runIfIdle(volume, folder, false, environment);
        },
        [](AutomaticBackup& self, std::optional<BackupResult> result) {
            self.running_ = false;
            if (result && self.report_) self.report_(*result);
        });
}

void AutomaticBackup::rewatch() {
    watch_.reset();
    if (!settings_.backupAutomatic() || settings_.backupDestination().isEmpty()) return;
    const std::optional<PvVolume> volume = currentVolume();
    if (!volume) return;
    watch_ = Platform::FolderWatch::open(volume->root, [this] { settle_.start(); });
}
