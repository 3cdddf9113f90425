// When the silent check runs, and what it keeps quiet about.
#include "update/Updater.h"
#include "update/UpdaterInternal.h"

#include <QCoreApplication>

namespace Updater {

bool automatic() {
    const QVariant stored = detail::Defaults().value("updateAutomatic");
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    // The settings file keeps a Boolean as the word it was written as.
    return stored.typeId() != QMetaType::QString || stored.toString() != u"false";
}

void setAutomatic(bool on) {
    detail::Defaults().setValue("updateAutomatic", on);
}

std::optional<QString> skippedVersion() {
    const QVariant stored = detail::Defaults().value("updateSkippedVersion");
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    return stored.toString();
}

void setSkippedVersion(const QString& version) {
    detail::Defaults().setValue("updateSkippedVersion", version);
}

std::optional<QString> justUpdatedTo() {
    return justUpdatedTo(QCoreApplication::arguments());
}

std::optional<QString> justUpdatedTo(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--updated"), 1);
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments[at + 1];
}

QCoro::Task<std::optional<UpdateInfo>> checkInBackground() {
    if (!automatic()) co_return std::nullopt;
    if (const auto last = lastChecked()) {
        const qint64 elapsed = last->secsTo(QDateTime::currentDateTime());
        if (elapsed < 86400) co_return std::nullopt; // a date in the future counts as recent
    }
    const UpdateCheck result = co_await check();
    const UpdateInfo* offered = result.info();
    if (offered == nullptr || offered->version == skippedVersion()) co_return std::nullopt;
    co_return *offered;
}

} // namespace Updater
