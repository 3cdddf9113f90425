// The Settings tab: the two things that stay set. How the app keeps itself up to date (the
// version, a check on request with its status, the automatic check, the notes of an update on
// offer), and where copies of the writing go (the folder, the cloud folders found, the automatic
// backup). It shows and changes the settings model and the backup model the Backup tab shares;
// its own logic is only the list of cloud services that were not found.
#pragma once

#include "backup/CloudFolder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class BackupModel;
class FolderPicker;
class PathLabel;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class SettingsModel;

class SettingsTab : public QWidget {
    Q_OBJECT

public:
    // Follows both models from now on; they must outlive the tab. "Choose..." opens the desktop's
    // folder dialog.
    SettingsTab(SettingsModel& model, BackupModel& backup, QWidget* parent = nullptr);
    // The same, asking picker for the folder instead.
    SettingsTab(SettingsModel& model, BackupModel& backup, std::unique_ptr<FolderPicker> picker,
                QWidget* parent = nullptr);
    ~SettingsTab() override;

    // The known cloud services that no folder in services belongs to, in their table's order.
    static QStringList missing(const QList<CloudFolder>& services);
    // The line under the backup folder: none found, all found, or which are not installed.
    static QString foundLine(const QList<CloudFolder>& services);

private:
    class NotesBox;

    // The two sections, and the wiring to the models.
    void addUpdateSection(QVBoxLayout* column);
    void addBackupSection(QVBoxLayout* column);
    void wire();

    void refresh();
    // One button per cloud folder, rebuilt only when the folders differ (a press keeps focus).
    void refreshFolderButtons();
    void checkNow();
    void chooseFolder();

    SettingsModel& model_;
    BackupModel& backup_;
    std::unique_ptr<FolderPicker> picker_;
    QLabel* version_;
    QPushButton* check_;
    QLabel* status_;
    QCheckBox* updateAutomatic_;
    NotesBox* notes_;
    PathLabel* destination_;
    QPushButton* choose_;
    QLabel* found_;
    QWidget* folders_;
    QHBoxLayout* folderRow_;
    QList<QPushButton*> folderButtons_;
    QList<CloudFolder> shownFolders_;
    QCheckBox* backupAutomatic_;
};
