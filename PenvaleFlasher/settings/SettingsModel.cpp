#include "settings/SettingsModel.h"

#include "update/Updater.h"

#include <QCoreApplication>
#include <QFuture>
#include <QLocale>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>

#include <QCoroFuture>

namespace {

QString downloading(const QString& version, int percent) {
    return QStringLiteral("Downloading version %1... %2%").arg(version).arg(percent);
}

// The installation blocks for the whole unpacking and checking, so it runs on a worker of
// user-initiated priority; the model waits for it without blocking its thread.
QFuture<std::optional<QString>> installOnWorker(SettingsModel::Installer installer, QString archive,
                                                UpdateInfo info) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, installer, archive, info] {
        QThread::currentThread()->setPriority(QThread::NormalPriority);
        promise->addResult(installer(archive, info));
        promise->finish();
    });
    return future;
}

} // namespace

SettingsModel::SettingsModel(QObject* parent)
    : SettingsModel(
          QCoreApplication::arguments(),
          [](const QString& archive, const UpdateInfo& info) {
              return Updater::install(archive, info);
          },
          parent) {}

SettingsModel::SettingsModel(const QStringList& arguments, Installer installer, QObject* parent)
    : ObservableModel(parent)
    , installer_(std::move(installer))
    , version_(Updater::currentVersion())
    , automatic_(Updater::automatic()) {
    if (const auto updated = Updater::justUpdatedTo(arguments))
        status_ = QStringLiteral("Updated to version %1.").arg(*updated);
    else if (const auto last = Updater::lastChecked())
        status_ = lastCheckedText(*last, QLocale());
    else
        status_ = QStringLiteral("Not checked yet.");
}

QString SettingsModel::lastCheckedText(const QDateTime& when, const QLocale& locale) {
    // The locale's long date without its weekday and with the month abbreviated ("Jan 5, 2025",
    // "5. Jan. 2025"): the abbreviated style, which QLocale has no name for.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("d{4}[^dMy]*")));
    format.replace(QRegularExpression(QStringLiteral("M{4}")), QStringLiteral("MMM"));
    const QString date = locale.toString(when.date(), format.trimmed());
    const QString time = locale.toString(when.time(), QLocale::ShortFormat);
    return QStringLiteral("Last checked %1.").arg(date + ' ' + time);
}

void SettingsModel::setAutomatic(bool value) {
    assign(automatic_, value);
    Updater::setAutomatic(value);
}

void SettingsModel::offer(UpdateInfo info) {
    const QString version = info.version;
    setFound(std::move(info));
    setBannerDismissed(false);
    setStatus(QStringLiteral("Version %1 is available.").arg(version));
}

void SettingsModel::checkOnLaunch() {
    [](QPointer<SettingsModel> self) -> QCoro::Task<> {
        const std::optional<UpdateInfo> found = co_await Updater::checkInBackground();
        if (self && found) self->offer(*found);
    }(this);
}

QCoro::Task<> SettingsModel::checkNow() {
    QPointer<SettingsModel> self(this);
    setBusy(true);
    setStatus(QStringLiteral("Asking the server..."));
    const UpdateCheck result = co_await Updater::check();
    if (!self) co_return;
    if (const UpdateInfo* info = result.info()) {
        offer(*info);
    } else if (result.isUpToDate()) {
        setFound(std::nullopt);
        setStatus(QStringLiteral("You have the newest version."));
    } else {
        setStatus(*result.failure());
    }
    setBusy(false);
}

void SettingsModel::skip() {
    if (!found_) return;
    Updater::setSkippedVersion(found_->version);
    setFound(std::nullopt);
    setStatus(
        QStringLiteral("Skipped. This version will not be mentioned again; the next one will."));
}

void SettingsModel::updateNow() {
    if (!found_ || busy_) return;
    setBusy(true);
    setStatus(downloading(found_->version, 0));
    update(*found_);
}

QCoro::Task<> SettingsModel::update(UpdateInfo offer) {
    QPointer<SettingsModel> self(this);
    const QString version = offer.version;
    // Everything the awaited calls take is a named local: GCC 12 destroys some temporaries of a
    // co_await expression twice.
    const Updater::Progress progress = [self, version](double f) {
        // Each report becomes its own small main-thread update, in the order received.
        QMetaObject::invokeMethod(
            self,
            [self, version, f] {
                if (!self) return;
                self->setStatus(f >= 1 ? QStringLiteral("Checking what arrived...")
                                       : downloading(version, int(f * 100)));
            },
            Qt::QueuedConnection);
    };
    QCoro::Task<Updater::Downloaded> fetch = Updater::download(offer, progress);
    const Updater::Downloaded got = co_await std::move(fetch);
    if (!self) co_return;
    if (const auto* failure = std::get_if<UpdateFailure>(&got)) {
        setBusy(false);
        setStatus(failure->message);
        co_return;
    }
    setStatus(QStringLiteral("Replacing the app and restarting..."));
    QFuture<std::optional<QString>> installing =
        installOnWorker(installer_, std::get<QString>(got), offer);
    const std::optional<QString> sentence = co_await installing;
    if (!self) co_return;
    setBusy(false);
    if (sentence) setStatus(*sentence);
}
