#include "backup/BackupModel.h"

#include "backup/Backup.h"
#include "backup/CloudSync.h"
#include "drives/Volumes.h"
#include "platform/Reveal.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

// Runs started by the user get their own pool at normal priority, apart from automatic runs.
QThreadPool& userPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setThreadPriority(QThread::NormalPriority);
        return p;
    }();
    return *pool;
}

// The locale's date with the month abbreviated and no weekday, and its short time:
// "Dec 18, 2026 3:40 PM" in English.
QString abbreviated(const QDateTime& when) {
    const QLocale locale;
    QString date = locale.dateFormat(QLocale::LongFormat);
    date.remove(u"dddd, "_s).remove(u"dddd "_s).remove(u"dddd"_s);
    date.replace(u"MMMM"_s, u"MMM"_s);
    return locale.toString(when, date.trimmed() + u' ' + locale.timeFormat(QLocale::ShortFormat));
}

QString joinedFailures(const QStringList& failed) {
    const QString head =
        failed.size() == 1 ? u"One copy could not be verified: "_s
                           : QString::number(failed.size()) + u" copies could not be verified: "_s;
    return head + failed.join(u"; "_s);
}

} // namespace

BackupModel::BackupModel(QObject* parent)
    : ObservableModel(parent)
    , reveal(Platform::revealFolder)
    , destination_(Backup::destination())
    , automatic_(Backup::automatic()) {}

std::optional<PvVolume> BackupModel::volume() const {
    if (!selection_) return std::nullopt;
    for (const PvVolume& v : volumes_)
        if (v.root == *selection_) return v;
    return std::nullopt;
}

void BackupModel::rescan() {
    if (!pinned_) {
        setVolumes(Volumes::scan());
        setSelection(volumes_.isEmpty() ? std::nullopt : std::optional(volumes_.first().root));
    }
    setServices(CloudFolders::detect());
    refreshStatus();
    Backup::rewatch();
}

void BackupModel::start() {
    const QPointer<BackupModel> self(this);
    Backup::start(
        [self]() -> std::optional<PvVolume> { return self ? self->volume() : std::nullopt; },
        [self](const BackupResult& result) {
            if (self) self->show(result);
        });
}

void BackupModel::choose(const QString& path) {
    setDestination(path);
    QSettings(u"Penvale"_s, u"PenvaleFlasher"_s).setValue(u"backupDestination"_s, path);
    refreshStatus();
    Backup::rewatch();
}

void BackupModel::runNow(bool deepVerify) {
    const std::optional<PvVolume> chosen = volume();
    if (!chosen || destination_.isEmpty()) return;
    setBusy(true);
    setStatus(deepVerify ? checkingText : copyingText);
    setWarning(std::nullopt);
    const QPointer<BackupModel> self(this);
    userPool().start([self, volume = *chosen, folder = destination_, deepVerify] {
        const BackupResult result = Backup::run(volume, folder, deepVerify);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                if (self) self->show(result);
            },
            Qt::QueuedConnection);
    });
}

void BackupModel::revealFolder() {
    if (destination_.isEmpty()) return;
    const std::optional<PvVolume> chosen = volume();
    const QString folder = chosen ? Backup::backupFolder(*chosen, destination_) : destination_;
    QDir().mkpath(folder);
    if (reveal) reveal(folder);
}

void BackupModel::refreshStatus() {
    if (!volume()) {
        setStatus(plugInText);
    } else if (destination_.isEmpty()) {
        setStatus(chooseText);
    } else if (status_ == plugInText || status_ == chooseText) {
        setStatus(readyText);
    }
}

void BackupModel::show(const BackupResult& result) {
    setBusy(false);
    const std::optional<PvVolume> chosen = volume();
    QString text = result.summary() + u'\n' + abbreviated(result.when);
    if (!result.error && chosen) text += u"  -  "_s + Backup::backupFolder(*chosen, destination_);
    setStatus(text);

    if (!result.failed.isEmpty()) {
        setWarning(joinedFailures(result.failed));
        setWarningIsSerious(true);
    } else if (result.warning) {
        setWarning(result.warning);
        setWarningIsSerious(true);
    } else if (const std::optional<QString> note = warningFor(result)) {
        setWarning(note);
        setWarningIsSerious(false);
    } else {
        setWarning(std::nullopt);
    }
}

// The note after a clean run into a running sync client's folder (iCloud Drive excepted).
std::optional<QString> BackupModel::warningFor(const BackupResult& result) const {
    const std::optional<PvVolume> chosen = volume();
    if (result.error || !chosen) return std::nullopt;
    const std::optional<QString> service =
        CloudSync::service(Backup::backupFolder(*chosen, destination_));
    if (!service || *service == u"iCloud Drive"_s || !CloudSync::clientRunning(*service))
        return std::nullopt;
    return CloudSync::uploadNote(*service);
}
