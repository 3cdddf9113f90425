// Automatic backups while the application is open: a repeating timer, and a watch on the
// drive's top folder whose events restart a settle timer, so a burst of saves makes one run.
// All of this state lives on the main thread; the runs themselves go to a utility worker.
#include "backup/Backup.h"

#include "backup/BackupSeams.h"
#include "platform/FolderWatch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace Backup {

namespace {

struct Automatic {
    VolumeProvider currentVolume;
    ResultReceiver report;
    QPointer<QTimer> repeat;
    QPointer<QTimer> settle;
    std::unique_ptr<Platform::FolderWatch> watch;
    bool running = false; // an automatic run is on its way; the next tick need not queue another
};

Automatic& state() {
    static Automatic automatic;
    return automatic;
}

QThreadPool& utilityPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

QSettings store() {
    return QSettings(u"Penvale"_s, u"PenvaleFlasher"_s);
}

std::optional<PvVolume> currentVolume() {
    return state().currentVolume ? state().currentVolume() : std::nullopt;
}

// A one-shot settle timer restarted by every change: the run follows the last change.
void trigger() {
    Automatic& s = state();
    if (!s.settle) {
        s.settle = new QTimer(QCoreApplication::instance());
        s.settle->setSingleShot(true);
        // A coarse timer may fire up to 5% early, inside the burst it waits out.
        s.settle->setTimerType(Qt::PreciseTimer);
        QObject::connect(s.settle, &QTimer::timeout, [] { runNow(); });
    }
    s.settle->start(Seams::hooks().settleInterval);
}

} // namespace

QString destination() {
    return store().value(u"backupDestination"_s).toString();
}

bool automatic() {
    const QVariant value = store().value(u"backupAutomatic"_s);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // Stored settings files keep flags as text.
    if (value.typeId() == QMetaType::QString)
        return value.toString().compare(u"false"_s, Qt::CaseInsensitive) != 0;
    return true; // absent, or not a flag
}

void start(VolumeProvider currentVolume, ResultReceiver report) {
    Automatic& s = state();
    s.currentVolume = std::move(currentVolume);
    s.report = std::move(report);
    delete s.repeat;
    s.repeat = new QTimer(QCoreApplication::instance());
    QObject::connect(s.repeat, &QTimer::timeout, [] { runNow(); });
    s.repeat->start(Seams::hooks().repeatInterval);
    rewatch();
}

void runNow() {
    Automatic& s = state();
    const QString folder = destination();
    if (!automatic() || folder.isEmpty() || s.running) return;
    const std::optional<PvVolume> volume = currentVolume();
    if (!volume) return;
    s.running = true;
    utilityPool().start([volume = *volume, folder] {
        // None when a run from the tab or the headless mode holds the folder: skip this one.
        std::optional<BackupResult> result = runIfIdle(volume, folder, false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [result = std::move(result)] {
                state().running = false;
                if (result && state().report) state().report(*result);
            },
            Qt::QueuedConnection);
    });
}

void rewatch() {
    Automatic& s = state();
    s.watch.reset();
    if (!automatic() || destination().isEmpty()) return;
    const std::optional<PvVolume> volume = currentVolume();
    if (!volume) return;
    s.watch = Platform::FolderWatch::open(volume->root, trigger);
}

void Seams::waitForAutomaticRuns() {
    utilityPool().waitForDone();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance());
}

} // namespace Backup
