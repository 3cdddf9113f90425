// Linux: the file manager's own D-Bus interface when one is running, else the desktop's opener.
#include "platform/Reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QUrl>

namespace Platform {

void revealFolder(const QString& folder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
        call << QStringList{QUrl::fromLocalFile(folder).toString()} << QString();
        if (bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage) return;
    }
    // The folder is passed as one argument, never through a shell.
    QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace Platform
