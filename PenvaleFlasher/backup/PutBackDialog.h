// The choice and confirmation before a backup is put back onto a drive: the backups found in the
// backup folder, each with its files and when it was last copied, and the promise that nothing on
// the drive is replaced.
#pragma once

#include "backup/BackupRestore.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace PutBackDialog {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(PutBackDialog)
};

inline QString title() {
    return Texts::tr("Put a backup back");
}
inline QString text() {
    return Texts::tr(
        "Choose the backup to put onto this drive. Nothing on the drive is replaced or deleted: a "
        "file it already has is kept as it is.");
}
inline QString confirmText() {
    return Texts::tr("Put back");
}

// A row of the list: "NAME — 31 files, last copied Dec 18, 2026 3:40 PM".
QString rowText(const BackupRestore::Found& backup);

// Asks over parent (window-modal); the chosen backup's folder, or none when cancelled.
std::optional<QString> choose(QWidget* parent, const QList<BackupRestore::Found>& backups);

} // namespace PutBackDialog
