// The Install tab: the external drives, the boot mode and file system with their notes, the
// erase warning, the write's progress and status, and Install. Everything it shows comes from
// the FlashModel; the tab keeps nothing of its own.
#pragma once

#include <QString>
#include <QWidget>

class FlashModel;
class QButtonGroup;
class FittedLabel;
class FittedPicker;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;
struct Pace;

class InstallTab : public QWidget {
    Q_OBJECT

public:
    // Follows model from now on; the model must outlive the tab.
    explicit InstallTab(FlashModel& model, QWidget* parent = nullptr);

    static QString titleText() { return tr("Install Penvale to a USB drive"); }
    static QString noDrivesText() { return tr("No USB drives found"); }
    static QString warningText() { return tr("Everything on the selected drive will be erased."); }

    // The speed and the time left, for the progress bar: "12.5 MB/s · about 3 min left".
    static QString paceText(const Pace& pace);

protected:
    // Each time the tab control shows the tab, the drives afresh (but never during a write); the
    // first time just after the tab has painted, so a window never waits for the disk tool.
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Return answers Install, as a dialog's default button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    class ProgressBar;

    // The sections, top to bottom, and the wiring to the model.
    QLayout* makeDriveSection();
    QLayout* makeChoices();
    QLayout* makeInstallRow();
    void wire();

    // Sets every widget from the model without calling back into it.
    void refresh();
    void refreshPicker();
    void picked(int index);
    void toggleShowAll();

    FlashModel& model_;
    FittedPicker* picker_;
    QPushButton* showAll_;
    QPushButton* refresh_;
    QGroupBox* bootBox_;
    QGroupBox* fsBox_;
    QButtonGroup* boot_;
    QButtonGroup* fs_;
    QLabel* notes_;
    ProgressBar* bar_;
    FittedLabel* status_;
    QPushButton* install_;
    bool painted_ = false;
    bool scanAfterPaint_ = false;
};
