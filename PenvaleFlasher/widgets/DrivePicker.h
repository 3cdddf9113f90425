// The drive picker of the Statistics, History and Backup tabs, bound to a model's DriveChoice:
// one entry per drive ("NAME", or "NAME  (not set up yet)" for a drive without a key), each
// standing for its root; the single entry "No drives found" stands for no choice. As wide as its
// entries where the row has the room; where it has not, a long name gives way and a drive's
// state stays.
#pragma once

#include "widgets/FittedPicker.h"

#include <QPointer>
#include <QString>

class DriveChoice;
class QLabel;
struct PvVolume;

class DrivePicker : public FittedPicker {
    Q_OBJECT

public:
    // Follows choice from now on; the choice must outlive the picker.
    explicit DrivePicker(DriveChoice& choice, QWidget* parent = nullptr);

    // The entry of one drive.
    static QString entryText(const PvVolume& volume);

    QSize minimumSizeHint() const override;
    static QString noDrivesText() { return tr("No drives found"); }

Q_SIGNALS:
    // The user chose another drive; the choice already holds it.
    void chosen();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Rebuilds the entries from the choice without announcing anything back to it.
    void refresh();
    void userPicked(int index);
    void nameForScreenReaders();

    DriveChoice& choice_;
    QPointer<QLabel> unseenLabel_;
};
