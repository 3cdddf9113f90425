// The row at the top of the Statistics, History and Backup tabs: the drive picker and Refresh,
// on the left. A tab that labels its fields puts the label "Drive" (Alt+D) before them.
#pragma once

#include <QHBoxLayout>

class DriveChoice;
class DrivePicker;
class QPushButton;

class DriveRow : public QHBoxLayout {
public:
    enum class Label { none, drive };

    // The picker follows choice, which must outlive it; the widgets go on tab.
    DriveRow(DriveChoice& choice, QWidget* tab, Label label = Label::none);

    DrivePicker* picker() const { return picker_; }
    QPushButton* refresh() const { return refresh_; }

    static constexpr int pickerWidth = 380; // the picker at its widest

private:
    DrivePicker* picker_;
    QPushButton* refresh_;
};
