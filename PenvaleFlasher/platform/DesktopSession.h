// What the application asks of the desktop session beyond its window: keeping the computer
// awake while a drive is written, and telling the person about an outcome while the window is
// in the background. Both do nothing, silently, where the session offers no such service.
#pragma once

#include <QDBusConnection>
#include <QString>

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
