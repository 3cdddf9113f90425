/*
 * Lays out a drive picker and a Refresh button, both created on the tab, with an optional label in
 * front that is tied to the picker.
 */
#include "widgets/DriveRow.h"

#include "widgets/DrivePicker.h"
#include "widgets/Style.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(DriveRow)
};

} // namespace

DriveRow::DriveRow(DriveChoice& choice, QWidget* tab, Label label)
    : picker_(new DrivePicker(choice, tab))
    , refresh_(Style::button(Texts::tr("Refresh"), tab)) {
    setSpacing(Style::spacing);
    picker_->setMaximumWidth(pickerWidth);
    if (label == Label::drive)
        addWidget(Style::fieldLabel(Texts::tr("Drive"), Texts::tr("d", "mnemonic of Drive"),
                                    picker_, tab));
    addWidget(picker_);
    addWidget(refresh_);
    // The stretch takes the width left over, which keeps the widgets together at the left.
    addStretch(1);
}
