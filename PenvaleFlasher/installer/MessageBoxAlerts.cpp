#include "installer/MessageBoxAlerts.h"

#include "widgets/Style.h"

#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon iconOf(Alert::Style style) {
    switch (style) {
    case Alert::Style::informational:
        return QMessageBox::Information;
    case Alert::Style::warning:
        return QMessageBox::Warning;
    case Alert::Style::critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The role decides where the desktop places a button: the cancelling one where this desktop
// puts "Cancel", the destructive one apart from it.
QMessageBox::ButtonRole roleOf(const Alert& alert, int index) {
    if (index == alert.cancelButton) return QMessageBox::RejectRole;
    if (index == alert.destructiveButton) return QMessageBox::DestructiveRole;
    return QMessageBox::AcceptRole;
}

} // namespace

int MessageBoxAlerts::show(const Alert& alert) {
    QMessageBox box(iconOf(alert.style), alert.title, alert.title, QMessageBox::NoButton,
                    window_.data());
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(alert.text);
    // The box guesses the informative text's format, and a writer's message that began with
    // something like a tag would be read as markup: it is shown as written.
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text() == alert.text) label->setTextFormat(Qt::PlainText);
    box.setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    QList<QPushButton*> buttons;
    for (int i = 0; i < alert.buttons.size(); i++) {
        QPushButton* button = box.addButton(Style::buttonText(alert.buttons[i]), roleOf(alert, i));
        button->setAccessibleName(alert.buttons[i]);
        buttons.append(button);
    }
    if (alert.defaultButton >= 0 && alert.defaultButton < buttons.size())
        box.setDefaultButton(buttons[alert.defaultButton]);
    // Without a cancelling button Escape still closes the box, answering none of the buttons
    // unless there is only one (then it is that one, as with a lone "OK").
    if (alert.cancelButton >= 0 && alert.cancelButton < buttons.size())
        box.setEscapeButton(buttons[alert.cancelButton]);
    box.exec();
    return int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}
