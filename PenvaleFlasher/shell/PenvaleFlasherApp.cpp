#include "shell/PenvaleFlasherApp.h"

#include "shell/Application.h"
#include "shell/DesktopPresence.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace PenvaleFlasherApp {

namespace {

// TEMPORARY until the Install screen's message boxes land.
class BoxAlerts : public Alerts {
public:
    int show(const Alert& alert) override {
        QMessageBox box;
        box.setWindowTitle(alert.title);
        box.setText(alert.title);
        box.setInformativeText(alert.text);
        QList<QAbstractButton*> buttons;
        for (const QString& text : alert.buttons)
            buttons << box.addButton(text, QMessageBox::AcceptRole);
        box.exec();
        return int(buttons.indexOf(box.clickedButton()));
    }
};

} // namespace

void identify() {
    QCoreApplication::setOrganizationName(u"Penvale"_s);
    QCoreApplication::setApplicationName(u"PenvaleFlasher"_s);
    QGuiApplication::setApplicationDisplayName(u"Penvale Flasher"_s);
    QGuiApplication::setDesktopFileName(u"org.penvale.flasher"_s);
}

bool displayAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return false;
}

int run(int argc, char* argv[], const Entry::Decision& decision) {
    if (!displayAvailable()) return Entry::headlessHandlers().at(Entry::Mode::windowed)(argc, argv, decision);

    QApplication qt(argc, argv);
    identify();
    QGuiApplication::setWindowIcon(QIcon::fromTheme(u"org.penvale.flasher"_s));

    BoxAlerts alerts;
    Application app(alerts, Application::System::real());
    MainWindow window(app);
    DesktopPresence presence(app.flash(), app.backup(), window);
    window.show();
    return qt.exec();
}

} // namespace PenvaleFlasherApp
