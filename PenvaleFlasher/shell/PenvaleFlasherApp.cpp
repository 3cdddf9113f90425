#include "shell/PenvaleFlasherApp.h"

#include "installer/MessageBoxAlerts.h"
#include "platform/Resources.h"
#include "shell/Application.h"
#include "shell/DesktopPresence.h"
#include "shell/MainWindow.h"
#include "shell/StartupThread.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace PenvaleFlasherApp {

namespace {

// A PNG file read as what it is: no image plugin is asked whether it knows the file, so none is
// loaded.
QImage readPng(const QString& path) {
    QImageReader png(path, "png");
    png.setAutoDetectImageFormat(false);
    return png.read();
}

// The 64 px picture of the icon theme the resources come with (the desktop's, installed; the
// build tree's own): the window manager scales it. Read as the PNG it is, so that neither a
// theme index nor an icon engine is looked for.
QIcon windowIcon(const QString& iconTheme) {
    const QImage picture = readPng(iconTheme + u"/hicolor/64x64/apps/org.penvale.flasher.png"_s);
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

// A value as QPixmap::load writes it into a cache key: each byte in memory order, its low digit
// first.
template <typename T>
QString keyDigits(T value) {
    static constexpr char16_t digit[] = u"0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    QString digits;
    for (size_t i = 0; i < sizeof value; i++) {
        digits += QChar(digit[bytes[i] & 0xf]);
        digits += QChar(digit[bytes[i] >> 4]);
    }
    return digits;
}

// Fusion draws a group box's frame from a picture of Qt's own, read as QPixmap(path), which asks
// every image plugin whether it knows the file and so loads them all (and the SVG library)
// before the first frame. Read here as the PNG it is, into the pixmap cache under the key
// QPixmap::load looks for (path, time, size, and 0 for a pixmap's type). A Qt that makes its
// keys otherwise misses it and reads the file itself, to the same picture.
void preloadGroupBoxFrame() {
    if (QApplication::style()->name().compare(u"fusion"_s, Qt::CaseInsensitive) != 0) return;
    const QFileInfo file(u":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"_s);
    const QImage picture = readPng(file.filePath());
    if (picture.isNull()) return;
    const QString key = u"qt_pixmap"_s + file.absoluteFilePath() +
                        keyDigits(uint(file.lastModified().toSecsSinceEpoch())) +
                        keyDigits(quint64(file.size())) + keyDigits(0u);
    QPixmapCache::insert(key, QPixmap::fromImage(picture));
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

int run(const Entry::Decision&) {
    // The first control made wakes the accessibility bridge, which waits for the session bus (or
    // for the attempt to start one): a thread of its own connects meanwhile.
    const StartupThread bus([] { QDBusConnection::sessionBus(); });
    if (const std::optional<QString> resources = Platform::resourceFolder())
        if (const std::optional<QString> icons = Platform::iconThemeFolder(*resources))
            QGuiApplication::setWindowIcon(windowIcon(*icons));
    preloadGroupBoxFrame();

    MessageBoxAlerts alerts;
    Application app(alerts, Application::System::real());
    MainWindow window(app);
    alerts.setWindow(&window);
    DesktopPresence presence(app.flash(), app.backup(), window);
    window.show();
    return QApplication::exec();
}

} // namespace PenvaleFlasherApp
