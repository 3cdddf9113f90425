#include "shell/PenvaleFlasherApp.h"

#include "installer/MessageBoxAlerts.h"
#include "platform/Resources.h"
#include "shell/Application.h"
#include "shell/DesktopPresence.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QIcon>

using namespace Qt::StringLiterals;

namespace PenvaleFlasherApp {

void identify() {
    QCoreApplication::setOrganizationName(u"Penvale"_s);
    QCoreApplication::setApplicationName(u"PenvaleFlasher"_s);
    // X11 and Wayland add the display name to every window title that differs from it: the
    // window is "Penvale" exactly, and a dialog "Confirm erase — Penvale". The desktop entry
    // keeps the full name.
    QGuiApplication::setApplicationDisplayName(u"Penvale"_s);
    QGuiApplication::setDesktopFileName(u"org.penvale.flasher"_s);
}

bool displayAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return false;
}

int run(int argc, char* argv[], const Entry::Decision&) {

    QApplication qt(argc, argv);
    identify();
    // Installed, the icon is in the desktop's theme; run from the build tree, in its own folder.
    if (const std::optional<QString> resources = Platform::resourceFolder())
        if (const std::optional<QString> icons = Platform::iconThemeFolder(*resources))
            QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << *icons);
    QGuiApplication::setWindowIcon(QIcon::fromTheme(u"org.penvale.flasher"_s));

    MessageBoxAlerts alerts;
    Application app(alerts, Application::System::real());
    MainWindow window(app);
    alerts.setWindow(&window);
    DesktopPresence presence(app.flash(), app.backup(), window);
    window.show();
    return qt.exec();
}

} // namespace PenvaleFlasherApp
