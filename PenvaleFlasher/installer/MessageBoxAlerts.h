// The installer's alerts as the desktop shows them: a modal message box over the window, with
// the alert's title, its informative text and its buttons in their roles.
#pragma once

#include "installer/Alerts.h"

#include <QPointer>
#include <QWidget>

class MessageBoxAlerts : public Alerts {
public:
    // Boxes open over window, or over the whole application while there is none.
    explicit MessageBoxAlerts(QWidget* window = nullptr)
        : window_(window) {}

    void setWindow(QWidget* window) { window_ = window; }

    int show(const Alert& alert) override;

private:
    QPointer<QWidget> window_;
};
