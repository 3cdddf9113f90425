/*
 * Mirrors the state of the flash and backup models onto the desktop over D-Bus. Change signals
 * lead to a handler that compares the model's busy state with whether its lock is held, so the
 * lock doubles as the memory of the last state and repeated signals within one run take no second
 * lock. Sleep locks use the system bus, launcher progress and notifications the session bus.
 */
#include "shell/DesktopPresence.h"

#include "backup/BackupModel.h"
#include "installer/FlashModel.h"

#include <QWidget>

#include <cmath>

using namespace Qt::StringLiterals;

DesktopPresence::DesktopPresence(FlashModel& flash, BackupModel& backup, QWidget& window)
    : DesktopPresence(flash, backup, window, std::function<Buses()>([] {
                          return Buses{QDBusConnection::systemBus(), QDBusConnection::sessionBus()};
                      })) {}

DesktopPresence::DesktopPresence(FlashModel& flash, BackupModel& backup, QWidget& window,
                                 Buses buses)
    : DesktopPresence(flash, backup, window, std::function<Buses()>([buses] { return buses; })) {}

DesktopPresence::DesktopPresence(FlashModel& flash, BackupModel& backup, QWidget& window,
                                 std::function<Buses()> connectBuses)
    : flash_(flash)
    , backup_(backup)
    , window_(&window)
    , connectBuses_(std::move(connectBuses)) {
    connect(&flash_, &ObservableModel::changed, this, &DesktopPresence::followFlash);
    connect(&backup_, &ObservableModel::changed, this, &DesktopPresence::followBackup);
    connect(&backup_, &BackupModel::automaticRunEnded, this, &DesktopPresence::automaticRunEnded);
}

DesktopPresence::~DesktopPresence() {
    showProgress(std::nullopt); // a window closed during a write leaves no bar on the icon
}

const DesktopPresence::Buses& DesktopPresence::buses() {
    // Asking for either bus connects both, once; later calls return the same pair.
    if (!buses_) buses_ = connectBuses_();
    return *buses_;
}

void DesktopPresence::followFlash() {
    showProgress(flash_.busy() ? std::optional<double>(flash_.progress()) : std::nullopt);
    if (flash_.busy() == bool(writeLock_)) return;
    if (flash_.busy()) {
        writeLock_ = std::make_unique<SleepInhibitor>(writingReason(), buses().system);
        return;
    }
    writeLock_.reset();
    tellIfAway(flash_.status());
}

// Sent only when the share shown would change by a thousandth: the write reports many times a
// second.
void DesktopPresence::showProgress(std::optional<double> progress) {
    // The comparison is with the last share sent, not the last reported, so small steps add up:
    // after 0.420, a report of 0.4205 is dropped and 0.4211 goes out. Starting and clearing the
    // bar pass regardless of the value.
    if (progress.has_value() == shownProgress_.has_value() &&
        (!progress || std::abs(*progress - *shownProgress_) < 0.001))
        return;
    shownProgress_ = progress;
    showLauncherProgress(progress, buses().session);
}

void DesktopPresence::followBackup() {
    if (backup_.busy() == bool(backupLock_)) return;
    backupLock_ = backup_.busy()
                      ? std::make_unique<SleepInhibitor>(backingUpReason(), buses().system)
                      : nullptr;
}

void DesktopPresence::automaticRunEnded(const BackupResult& result) {
    if (result.error || !result.failed.isEmpty()) tellIfAway(result.summary());
}

void DesktopPresence::tellIfAway(const QString& body) {
    // A window already destroyed leaves the pointer null, which counts as away.
    if (window_ && window_->isActiveWindow()) return;
    notifyDesktop(u"Penvale Flasher"_s, body, buses().session);
}
