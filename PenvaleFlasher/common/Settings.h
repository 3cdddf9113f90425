// Every value the application keeps between runs, by name and type, in one store. No other
// file names a key or opens the store; a flag is read by one rule. Main thread only.
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QSettings;

class Settings {
public:
    // The user's own store: organisation "Penvale", application "PenvaleFlasher".
    Settings();
    // A store in a file of its own (INI format), for tests and tools.
    explicit Settings(const QString& file);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // "backupDestination": the folder backups go into; empty when none was chosen.
    QString backupDestination() const;
    void setBackupDestination(const QString& folder);

    // "backupAutomatic": backups while the application is open; on unless stored as off.
    bool backupAutomatic() const;
    void setBackupAutomatic(bool on);

    // "updateAutomatic": the silent check at launch; on unless stored as off.
    bool updateAutomatic() const;
    void setUpdateAutomatic(bool on);

    // "updateLastChecked": a date only when a date is stored; none removes the key.
    std::optional<QDateTime> updateLastChecked() const;
    void setUpdateLastChecked(const std::optional<QDateTime>& when);

    // "updateSkippedVersion": the release the user asked not to hear about again.
    std::optional<QString> updateSkippedVersion() const;
    void setUpdateSkippedVersion(const QString& version);

    // The one rule for a stored flag: a Boolean is itself; text is off when it reads "false" in
    // any case (settings files keep flags as the word they were written as); anything else,
    // and no value, is the fallback.
    static bool flag(const QVariant& stored, bool fallback);

private:
    std::unique_ptr<QSettings> store_;
};
