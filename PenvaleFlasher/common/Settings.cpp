/*
 * Keeps the user's choices in a QSettings store, either the platform's own or a given INI file.
 * Getters check the type of what was stored and fall back to a default or to none, so an absent or
 * mistyped entry does no harm to the caller.
 */
#include "common/Settings.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// These keys are the stored format: after renaming one, values saved under the old name are no
// longer found.
const QString backupDestinationKey = u"backupDestination"_s;
const QString backupAutomaticKey = u"backupAutomatic"_s;
const QString updateAutomaticKey = u"updateAutomatic"_s;
const QString updateLastCheckedKey = u"updateLastChecked"_s;
const QString updateSkippedVersionKey = u"updateSkippedVersion"_s;

} // namespace

Settings::Settings()
    : store_(std::make_unique<QSettings>(u"Penvale"_s, u"PenvaleFlasher"_s)) {}

Settings::Settings(const QString& file)
    : store_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

// Defined here, where QSettings is a complete type, as deleting it through the unique_ptr
// requires.
Settings::~Settings() = default;

// An INI file gives a saved bool back as text, so "false" in any case is understood too. Other
// text yields the fallback: with a fallback of true, "False" is false but "0" is true.
bool Settings::flag(const QVariant& stored, bool fallback) {
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    if (stored.typeId() == QMetaType::QString)
        return stored.toString().compare(u"false"_s, Qt::CaseInsensitive) == 0 ? false : fallback;
    return fallback;
}

QString Settings::backupDestination() const {
    return store_->value(backupDestinationKey).toString();
}

void Settings::setBackupDestination(const QString& folder) {
    store_->setValue(backupDestinationKey, folder);
}

bool Settings::backupAutomatic() const {
    return flag(store_->value(backupAutomaticKey), true);
}

void Settings::setBackupAutomatic(bool on) {
    store_->setValue(backupAutomaticKey, on);
}

bool Settings::updateAutomatic() const {
    return flag(store_->value(updateAutomaticKey), true);
}

void Settings::setUpdateAutomatic(bool on) {
    store_->setValue(updateAutomaticKey, on);
}

std::optional<QDateTime> Settings::updateLastChecked() const {
    const QVariant stored = store_->value(updateLastCheckedKey);
    // An absent key gives an invalid variant, which fails this check just as text in place of a
    // date does.
    if (stored.typeId() != QMetaType::QDateTime) return std::nullopt;
    return stored.toDateTime();
}

void Settings::setUpdateLastChecked(const std::optional<QDateTime>& when) {
    // No date removes the key, so updateLastChecked() then returns none.
    if (when)
        store_->setValue(updateLastCheckedKey, *when);
    else
        store_->remove(updateLastCheckedKey);
}

std::optional<QString> Settings::updateSkippedVersion() const {
    const QVariant stored = store_->value(updateSkippedVersionKey);
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    return stored.toString();
}

void Settings::setUpdateSkippedVersion(const QString& version) {
    store_->setValue(updateSkippedVersionKey, version);
}
