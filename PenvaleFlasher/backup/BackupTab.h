// The Backup tab: what the backup does, which drive is backed up and where the copies go, the
// three actions (back up now, check every copy, open the backup folder), putting a backup back
// onto the drive, and the last run's report and warning. Everything it shows comes from the
// BackupModel; the destination itself is chosen on the Settings tab.
#pragma once

#include "backup/BackupRestore.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BackupModel;
class DrivePicker;
class FittedLabel;
class PathLabel;
class QLabel;
class QLayout;
class QVBoxLayout;
class QProgressBar;
class QPushButton;

class BackupTab : public QWidget {
    Q_OBJECT

public:
    // Follows model from now on; the model must outlive the tab.
    explicit BackupTab(BackupModel& model, QWidget* parent = nullptr);

    static QString verifyExplanation() {
        return tr(
            "Every copy is checked as it is made, by comparing a fingerprint of the file that "
            "arrived with the one that left, and older copies are re-checked a few at a time. "
            "Press Check the copies to go through all of them now.");
    }

    // Which backup to put back onto the drive, once confirmed; none when cancelled. A modal
    // dialog over the tab unless a test answers.
    std::function<std::optional<QString>(const QList<BackupRestore::Found>&)> chooseBackup;

protected:
    // Each time the tab control shows the tab: the drives afresh, and the automatic backup
    // (re)installed.
    void showEvent(QShowEvent* event) override;
    // Return answers Back up now, as a dialog's default button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The sections, top to bottom, and the wiring to the model.
    QLayout* makeCopyTo();
    QLayout* makeActions();
    QLayout* makePutBackRow();
    void makeReport(QVBoxLayout* column);
    void wire();

    // Sets every widget from the model.
    void refresh();
    // The warning's colour: dark red for a problem, dimmed for a note.
    void colourWarning();

    BackupModel& model_;
    DrivePicker* picker_;
    QPushButton* refreshButton_;
    PathLabel* destination_;
    QPushButton* backUp_;
    QPushButton* check_;
    QPushButton* open_;
    QPushButton* putBack_;
    QProgressBar* putBackBar_;
    FittedLabel* status_;
    FittedLabel* warning_;
};
