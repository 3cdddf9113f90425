// What the application asks of the desktop session beyond its window: keeping the computer
// awake while a drive is written, telling the person about an outcome while the window is in the
// background, and a progress bar on the application's icon in the dock or task manager. Each
// does nothing, silently, where the session offers no such service.
#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

// Holds off sleep and idle suspend from construction until destruction.
class SleepInhibitor {
public:
    // bus is where the login manager answers (the system bus; a private one in tests).
    explicit SleepInhibitor(const QString& why,
                            const QDBusConnection& bus = QDBusConnection::systemBus());
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Whether the login manager granted the lock.
    bool held() const { return lock_ >= 0; }

private:
    int lock_ = -1; // the login manager keeps the lock while this descriptor is open
};

// A desktop notification from "Penvale Flasher"; returns at once.
void notifyDesktop(const QString& summary, const QString& body,
                   const QDBusConnection& bus = QDBusConnection::sessionBus());

// The progress bar on the application's launcher icon, through the launcher-entry signal that
// docks and task managers (KDE Plasma's, GNOME's dock extensions) listen for: a share from 0 to
// 1 shown, or none to hide it. A broadcast: nobody listening costs nothing.
void showLauncherProgress(std::optional<double> progress,
                          const QDBusConnection& bus = QDBusConnection::sessionBus());
