// The modal alerts the installer shows, as an interface: the Install screen answers with message
// boxes, tests with a recorder.
#pragma once

#include <QString>
#include <QStringList>

struct Alert {
    enum class Style { informational, warning, critical };

    Style style = Style::informational;
    QString title;
    QString text;               // the informative text
    QStringList buttons;        // in order, left to right as the platform lays them out
    int defaultButton = 0;      // the one Return presses
    int cancelButton = -1;      // the one Escape presses; -1 when Escape only closes the alert
    int destructiveButton = -1; // the one marked as destroying something; -1 for none

    bool operator==(const Alert&) const = default;
};

class Alerts {
public:
    virtual ~Alerts() = default;
    // Shows the alert until the user answers; the index of the button pressed, or -1 when the
    // alert was closed another way. Called on the main thread.
    virtual int show(const Alert& alert) = 0;
};
