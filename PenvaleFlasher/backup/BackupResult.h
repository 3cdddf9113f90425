// What one backup run did, and the one-line summary the Backup tab and the headless run show.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct BackupResult {
    int copied = 0;   // new or changed files, copied and proven
    int skipped = 0;  // unchanged since their last copy
    int verified = 0; // older copies re-checked and found intact
    int repaired = 0; // damaged or missing copies put back from the drive
    int64_t bytes = 0;
    QStringList failed; // one line per file that could not be vouched for, in the order met
    std::optional<QString> warning; // about where the copies go (sync client, free space)
    QStringList notes;              // things the run set right or passed over, each said once
    std::optional<QString> error;   // why the run could not take place
    QDateTime when = QDateTime::currentDateTime();

    QString summary() const;

    // "1023 bytes", "2.0 KB", "5120.0 MB": one decimal, always a point, whatever the locale.
    static QString human(int64_t n);

    bool operator==(const BackupResult&) const = default;
};
