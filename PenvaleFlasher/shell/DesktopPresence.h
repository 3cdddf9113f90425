// The application as a citizen of the desktop while it works: the computer stays awake while a
// drive is written or a backup started from the tab runs, the write's progress shows on the
// application's icon in the dock, and an outcome the person would miss with the window in the
// background (a write that ends, an automatic backup that fails) becomes a desktop notification
// in the words of the status line.
#pragma once

#include "platform/DesktopSession.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class BackupModel;
class FlashModel;
class QWidget;
struct BackupResult;

class DesktopPresence : public QObject {
    Q_OBJECT

public:
    struct Buses {
        QDBusConnection system;  // the login manager
        QDBusConnection session; // the notifications
    };

    // The models and the window outlive this. The desktop's own buses, connected the first time
    // one is needed (so the window's start never waits for them), or those given.
    DesktopPresence(FlashModel& flash, BackupModel& backup, QWidget& window);
    DesktopPresence(FlashModel& flash, BackupModel& backup, QWidget& window, Buses buses);
    ~DesktopPresence() override;

    static QString writingReason() { return tr("Penvale Flasher is writing a USB drive"); }
    static QString backingUpReason() { return tr("Penvale Flasher is copying your writing"); }

private:
    DesktopPresence(FlashModel& flash, BackupModel& backup, QWidget& window,
                    std::function<Buses()> connectBuses);

    const Buses& buses();
    void followFlash();
    void showProgress(std::optional<double> progress);
    void followBackup();
    void automaticRunEnded(const BackupResult& result);
    void tellIfAway(const QString& body);

    FlashModel& flash_;
    BackupModel& backup_;
    QPointer<QWidget> window_;
    std::function<Buses()> connectBuses_;
    std::optional<Buses> buses_;
    std::unique_ptr<SleepInhibitor> writeLock_, backupLock_;
    std::optional<double> shownProgress_; // on the launcher icon
};
