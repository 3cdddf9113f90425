/*
 * Carries an app update from check to restart and turns each step into a status line and flags for
 * the settings page. A check that finds something ends in offer; updateNow starts update, which
 * downloads and then calls install, or parks the archive in waiting_ until setHeld(false) picks it
 * up. busy_ stays set along that path, the wait included, until the download fails or the
 * installer returns. Methods that await hold a QPointer to the model and test it afterwards,
 * because the model may be destroyed meanwhile.
 */
#include "settings/SettingsModel.h"

#include "common/Settings.h"
#include "common/Text.h"
#include "common/Workers.h"
#include "update/Updater.h"

#include <QFuture>
#include <QLocale>
#include <QPointer>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace {

// With a version text of "%2", chained arg() calls would put the percentage inside the version;
// one pass leaves it as it is. The last % is literal, so 42 shows as "42%".
QString downloading(const QString& version, int percent) {
    // One arg() for both: the version is the server's text.
    return SettingsModel::tr("Downloading version %1... %2%")
        .arg(version, QString::number(percent));
}

} // namespace

SettingsModel::Installer SettingsModel::systemInstaller() {
    return [](const QString& archive, const UpdateInfo& info) {
        return Updater::install(archive, info);
    };
}

SettingsModel::SettingsModel(Settings& settings, Workers& workers, Http::Client network,
                             const QStringList& arguments, Installer installer, QObject* parent)
    : ObservableModel(parent)
    , settings_(settings)
    , workers_(workers)
    , network_(std::move(network))
    , installer_(std::move(installer))
    , version_(Updater::currentVersion())
    , automatic_(settings.updateAutomatic()) {
    // News of an update just installed outranks the time of the last check.
    if (const auto updated = Updater::justUpdatedTo(arguments))
        status_ = tr("Updated to version %1.").arg(*updated);
    else if (const auto last = settings.updateLastChecked())
        status_ = lastCheckedText(*last, QLocale());
    else
        status_ = tr("Not checked yet.");
}

QString SettingsModel::lastCheckedText(const QDateTime& when, const QLocale& locale) {
    return tr("Last checked %1.").arg(Text::abbreviatedDateTime(when, locale));
}

void SettingsModel::setAutomatic(bool value) {
    assign(automatic_, value);
    settings_.setUpdateAutomatic(value);
}

// The version is copied first, because info is moved from before the status text needs it. A
// banner dismissed for an earlier offer comes back.
void SettingsModel::offer(UpdateInfo info) {
    const QString version = info.version;
    setFound(std::move(info));
    setBannerDismissed(false);
    setStatus(tr("Version %1 is available.").arg(version));
}

QCoro::Task<> SettingsModel::checkOnLaunch() {
    QPointer<SettingsModel> self(this);
    QCoro::Task<std::optional<UpdateInfo>> checking =
        Updater::checkInBackground(settings_, network_);
    const std::optional<UpdateInfo> found = co_await std::move(checking);
    // An empty result changes nothing, not even the status line.
    if (self && found) offer(*found);
}

QCoro::Task<> SettingsModel::checkNow() {
    QPointer<SettingsModel> self(this);
    setBusy(true);
    setStatus(tr("Asking the server..."));
    QCoro::Task<UpdateCheck> checking = Updater::check(settings_, network_);
    const UpdateCheck result = co_await std::move(checking);
    if (!self) co_return;
    if (const UpdateInfo* info = result.info()) {
        offer(*info);
    } else if (result.isUpToDate()) {
        setFound(std::nullopt);
        setStatus(tr("You have the newest version."));
    } else {
        // found_ is left alone here, so an update offered earlier stays on offer.
        setStatus(*result.failure());
    }
    setBusy(false);
}

void SettingsModel::skip() {
    if (!found_) return;
    settings_.setUpdateSkippedVersion(found_->version);
    setFound(std::nullopt);
    setStatus(tr("Skipped. This version will not be mentioned again; the next one will."));
}

void SettingsModel::setHeld(bool value) {
    // assign comes first so that the new value is stored in every case. Only a release with a
    // download waiting goes on, and waiting_ is emptied before install so that a later release
    // cannot start the same archive again.
    if (!assign(held_, value) || held_ || !waiting_) return;
    auto [archive, offer] = std::move(*waiting_);
    waiting_.reset();
    install(std::move(archive), std::move(offer));
}

void SettingsModel::updateNow() {
    if (!found_ || busy_ || held_ || updatedBySystem_) return;
    setBusy(true);
    setStatus(downloading(found_->version, 0));
    // update gets its own copy, so a skip or a check that changes found_ does not touch the
    // running download.
    update(*found_);
}

QCoro::Task<> SettingsModel::update(UpdateInfo offer) {
    QPointer<SettingsModel> self(this);
    const QString version = offer.version;
    // Everything the awaited calls take is a named local: GCC 12 destroys some temporaries of a
    // co_await expression twice.
    const Updater::Progress progress = [self, version](double f) {
        // Each report becomes its own small main-thread update, in the order received.
        Workers::toMain(self, [version, f](SettingsModel& model) {
            // A fraction of 0.426 shows as 42%, since int() drops the rest.
            model.setStatus(f >= 1 ? tr("Checking what arrived...")
                                   : downloading(version, int(f * 100)));
        });
    };
    QCoro::Task<Updater::Downloaded> fetch = Updater::download(offer, progress);
    const Updater::Downloaded got = co_await std::move(fetch);
    if (!self) co_return;
    if (const auto* failure = std::get_if<UpdateFailure>(&got)) {
        setBusy(false);
        setStatus(failure->message);
        co_return;
    }
    // Tested after the download, since other work may have begun while it ran. busy_ stays set, so
    // updateNow cannot start a second download during the wait.
    if (held_) {
        setStatus(tr("Version %1 is ready. It will be installed when the work in progress ends.")
                      .arg(version));
        waiting_.emplace(std::get<QString>(got), std::move(offer));
        co_return;
    }
    install(std::get<QString>(got), std::move(offer));
}

// The worker gets copies of the installer, archive and offer and never reads the model, which may
// be gone before it finishes.
QCoro::Task<> SettingsModel::install(QString archive, UpdateInfo offer) {
    QPointer<SettingsModel> self(this);
    setStatus(tr("Replacing the app and restarting..."));
    // The installation blocks for the whole unpacking and checking: a worker of user-initiated
    // priority runs it while the model waits without blocking its thread.
    QFuture<std::optional<QString>> installing =
        workers_.future(Workers::Priority::userInitiated, [installer = installer_, archive, offer] {
            return installer(archive, offer);
        });
    const std::optional<QString> sentence = co_await installing;
    if (!self) co_return;
    setBusy(false);
    if (sentence) setStatus(*sentence);
}
