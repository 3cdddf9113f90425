/*
 * Shows the backups found in a modal list and returns the folder of the one confirmed. Rows are
 * added in the order of the given list, and the selected row number is used as the index into it,
 * so the list must not be sorted or filtered.
 */
#include "backup/PutBackDialog.h"

#include "common/Text.h"
#include "widgets/Style.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace PutBackDialog {

QString rowText(const BackupRestore::Found& backup) {
    const QString files =
        backup.files == 1 ? Texts::tr("1 file") : Texts::tr("%n files", nullptr, backup.files);
    // All three values go into one arg() call, so a "%2" inside a backup's name is not taken for a
    // placeholder.
    return Texts::tr("%1 — %2, last copied %3")
        .arg(backup.name, files, Text::abbreviatedDateTime(backup.lastCopy));
}

std::optional<QString> choose(QWidget* parent, const QList<BackupRestore::Found>& backups) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title());
    auto* column = new QVBoxLayout(&dialog);
    QLabel* heading = Style::label(title(), &dialog);
    heading->setFont(Style::statusFont());
    QLabel* explanation = Style::label(text(), &dialog);
    explanation->setWordWrap(true);
    auto* list = new QListWidget(&dialog);
    list->setAccessibleName(Texts::tr("Backups"));
    for (const BackupRestore::Found& backup : backups) list->addItem(rowText(backup));
    list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton* confirm = buttons->addButton(confirmText(), QDialogButtonBox::AcceptRole);
    // Without a default of its own, the button box would make the accept button the default, and
    // Enter could start the restore.
    cancel->setDefault(true);
    QObject::connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    for (QWidget* w : std::initializer_list<QWidget*>{heading, explanation, list, buttons})
        column->addWidget(w);
    dialog.setWindowModality(Qt::WindowModal);
    // An empty list has no current row (-1), so confirming it also gives none.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
    return backups[list->currentRow()].folder;
}

} // namespace PutBackDialog
