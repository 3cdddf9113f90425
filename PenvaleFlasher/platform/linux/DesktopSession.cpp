// The login manager's inhibitor locks, the freedesktop notification service and the launcher
// entry's progress, over D-Bus.
#include "platform/DesktopSession.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString appName = u"Penvale Flasher"_s;
constexpr int answerWithin = 2000; // ms; a session bus that does not answer must not hang us

} // namespace

// The lock lasts as long as the descriptor logind returns stays open, so lock_ owns it and closing
// it in the destructor ends the lock. With no bus, an error reply or a timeout, no lock is taken.
SleepInhibitor::SleepInhibitor(const QString& why, const QDBusConnection& bus) {
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
                                       u"org.freedesktop.login1.Manager"_s, u"Inhibit"_s);
    call << u"sleep:idle"_s << appName << why << u"block"_s;
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, answerWithin);
    if (!reply.isValid() || !reply.value().isValid()) return;
    // The reply closes its own descriptor when it is destroyed, so a copy is kept. The copy is
    // numbered 3 or higher, clear of the standard streams, and closes on exec, or a child program
    // would inherit it and prolong the lock.
    lock_ = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
}

SleepInhibitor::~SleepInhibitor() {
    if (lock_ >= 0) ::close(lock_);
}

void notifyDesktop(const QString& summary, const QString& body, const QDBusConnection& bus) {
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
        u"org.freedesktop.Notifications"_s, u"Notify"_s);
    // Notify fixes the order and types of these arguments: 0 replaces no earlier notification, and
    // -1 leaves the expiry time to the server.
    call << appName << 0u << u"org.penvale.flasher"_s << summary << body << QStringList()
         << QVariantMap() << -1;
    bus.send(call);
}

// No value hides the bar by sending progress 0 with progress-visible false; a value of 1.3 goes
// out as 1.0.
void showLauncherProgress(std::optional<double> progress, const QDBusConnection& bus) {
    if (!bus.isConnected()) return;
    QDBusMessage update = QDBusMessage::createSignal(
        u"/org/penvale/flasher/launcher"_s, u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s);
    update << u"application://org.penvale.flasher.desktop"_s
           << QVariantMap{{u"progress"_s, std::clamp(progress.value_or(0.0), 0.0, 1.0)},
                          {u"progress-visible"_s, progress.has_value()}};
    bus.send(update);
}
