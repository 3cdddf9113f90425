#include "widgets/DriveRow.h"

#include "widgets/DrivePicker.h"
#include "widgets/Style.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

DriveRow::DriveRow(DriveChoice& choice, QWidget* tab, Label label)
    : picker_(new DrivePicker(choice, tab))
    , refresh_(Style::button(u"Refresh"_s, tab)) {
    setSpacing(Style::spacing);
    picker_->setMaximumWidth(pickerWidth);
    if (label == Label::drive) addWidget(Style::fieldLabel(u"Drive"_s, u'd', picker_, tab));
    addWidget(picker_);
    addWidget(refresh_);
    addStretch(1);
}
