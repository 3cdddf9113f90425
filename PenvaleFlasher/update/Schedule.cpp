// When the silent check runs, and what it keeps quiet about.
#include "update/Updater.h"

#include "common/ServerAddress.h"
#include "common/Settings.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace Updater {

namespace {

// The silent check asks at most once in this long.
constexpr qint64 recheckSeconds = 86400;

} // namespace

std::optional<QString> justUpdatedTo(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(u"--updated"_s, 1);
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments[at + 1];
}

QCoro::Task<std::optional<UpdateInfo>> checkInBackground(Settings& settings, Http::Client network) {
    if (!settings.updateAutomatic()) co_return std::nullopt;
    // No server to ask: the window's start does not even load the network for it.
    if (!Http::isServerAddress(QUrl(serverAddress()))) co_return std::nullopt;
    if (const auto last = settings.updateLastChecked()) {
        const qint64 elapsed = last->secsTo(QDateTime::currentDateTime());
        if (elapsed < recheckSeconds) co_return std::nullopt; // a date in the future is recent
    }
    const UpdateCheck result = co_await check(settings, network);
    const UpdateInfo* offered = result.info();
    if (offered == nullptr || offered->version == settings.updateSkippedVersion())
        co_return std::nullopt;
    co_return *offered;
}

} // namespace Updater
