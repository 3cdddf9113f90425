#include "shell/PenvaleFlasherApp.h"

#include "common/Translations.h"
#include "installer/MessageBoxAlerts.h"
#include "platform/Resources.h"
#include "shell/Application.h"
#include "shell/DesktopPresence.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace PenvaleFlasherApp {

namespace {

// The 64 px picture of the icon theme the resources come with (the desktop's, installed; the
// build tree's own): the window manager scales it. Read as the PNG it is, so that neither a
// theme index nor an icon engine is looked for, and no image plugin is asked what it is.
QIcon windowIcon(const QString& iconTheme) {
    QImageReader png(iconTheme + u"/hicolor/64x64/apps/org.penvale.flasher.png"_s, "png");
    png.setAutoDetectImageFormat(false);
    const QImage picture = png.read();
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

} // namespace

void identify() {
    QCoreApplication::setOrganizationName(u"Penvale"_s);
    QCoreApplication::setApplicationName(u"PenvaleFlasher"_s);
    // X11 and Wayland add the display name to every window title that differs from it: the
    // window is "Penvale" exactly, and a dialog "Confirm erase — Penvale". The desktop entry
    // keeps the full name.
    QGuiApplication::setApplicationDisplayName(u"Penvale"_s);
    QGuiApplication::setDesktopFileName(u"org.penvale.flasher"_s);
}

int run(int argc, char* argv[], const Entry::Decision&) {

    QApplication qt(argc, argv);
    identify();
    Translations::install();
    if (const std::optional<QString> resources = Platform::resourceFolder())
        if (const std::optional<QString> icons = Platform::iconThemeFolder(*resources))
            QGuiApplication::setWindowIcon(windowIcon(*icons));

    MessageBoxAlerts alerts;
    Application app(alerts, Application::System::real());
    MainWindow window(app);
    alerts.setWindow(&window);
    DesktopPresence presence(app.flash(), app.backup(), window);
    window.show();
    return qt.exec();
}

} // namespace PenvaleFlasherApp
