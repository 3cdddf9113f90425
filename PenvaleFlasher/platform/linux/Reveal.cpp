// Linux: the file manager's own D-Bus interface when one is running, else the desktop's opener
// on the folder.
#include "platform/Reveal.h"

#include "platform/ChildProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// True when a running file manager took the call (ShowFolders or ShowItems).
bool askFileManager(const QString& method, const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                       u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, method);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    return bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
}

void openFolder(const QString& folder) {
    // The opener needs a desktop session; a headless process has nothing to show it in. Asked
    // by class name, so the domain needs no Gui module.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || !app->inherits("QGuiApplication")) return;
    // One argument, never through a shell; a file URL is never read as an option or another
    // scheme.
    const QString url = QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()).toString();
    startDetached(u"xdg-open"_s, {url});
}

} // namespace

void revealFolder(const QString& folder) {
    if (!askFileManager(u"ShowFolders"_s, folder)) openFolder(folder);
}

void revealFile(const QString& file) {
    if (!askFileManager(u"ShowItems"_s, file)) openFolder(QFileInfo(file).absolutePath());
}

} // namespace Platform
