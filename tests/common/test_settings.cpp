// The settings store, through files of its own: what is written is read back by a new store,
// and values written by someone else are read by one rule.
#include "common/Settings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes key as another program (or an older version) would have left it; none removes it.
    void store(const QString& key, const std::optional<QVariant>& value) const {
        QSettings raw(file, QSettings::IniFormat);
        if (value)
            raw.setValue(key, *value);
        else
            raw.remove(key);
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.ini"_s);
};

TEST_F(SettingsTest, AnEmptyStoreHoldsTheDefaults) {
    const Settings settings(file);
    EXPECT_EQ(settings.backupDestination(), QString());
    EXPECT_TRUE(settings.backupAutomatic());
    EXPECT_TRUE(settings.updateAutomatic());
    EXPECT_EQ(settings.updateLastChecked(), std::nullopt);
    EXPECT_EQ(settings.updateSkippedVersion(), std::nullopt);
}

TEST_F(SettingsTest, EveryKeyIsReadBackByANewStore) {
    const QDateTime when(QDate(2026, 12, 18), QTime(15, 40, 12, 345));
    {
        Settings settings(file);
        settings.setBackupDestination(u"/media/Backups/Schreib Stick ä"_s);
        settings.setBackupAutomatic(false);
        settings.setUpdateAutomatic(false);
        settings.setUpdateLastChecked(when);
        settings.setUpdateSkippedVersion(u"1.4.0"_s);
    }
    {
        Settings settings(file);
        EXPECT_EQ(settings.backupDestination(), u"/media/Backups/Schreib Stick ä"_s);
        EXPECT_FALSE(settings.backupAutomatic());
        EXPECT_FALSE(settings.updateAutomatic());
        EXPECT_EQ(settings.updateLastChecked(), when);
        EXPECT_EQ(settings.updateSkippedVersion(), u"1.4.0"_s);
        // And back: on again, and no last check.
        settings.setBackupAutomatic(true);
        settings.setUpdateAutomatic(true);
        settings.setUpdateLastChecked(std::nullopt);
    }
    const Settings settings(file);
    EXPECT_TRUE(settings.backupAutomatic());
    EXPECT_TRUE(settings.updateAutomatic());
    EXPECT_EQ(settings.updateLastChecked(), std::nullopt);
    EXPECT_FALSE(QSettings(file, QSettings::IniFormat).contains("updateLastChecked"));
}

TEST_F(SettingsTest, AStoredFlagIsOffOnlyAsFalse) {
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        bool on;
    } cases[] = {
        {"Boolean true", QVariant(true), true},
        {"Boolean false", QVariant(false), false},
        {"\"false\"", QVariant(u"false"_s), false},
        {"\"FALSE\"", QVariant(u"FALSE"_s), false},
        {"\"False\"", QVariant(u"False"_s), false},
        {"\"true\"", QVariant(u"true"_s), true},
        {"\"perhaps\"", QVariant(u"perhaps"_s), true},
        {"7", QVariant(7), true},
        {"absent", std::nullopt, true},
    };
    for (const Case& c : cases) {
        // As the value itself (a store that has not been written out yet hands back the type
        // it was given) and as the text a settings file keeps it as.
        EXPECT_EQ(Settings::flag(c.stored.value_or(QVariant()), true), c.on) << c.name;
        store(u"backupAutomatic"_s, c.stored);
        store(u"updateAutomatic"_s, c.stored);
        const Settings settings(file);
        EXPECT_EQ(settings.backupAutomatic(), c.on) << c.name;
        EXPECT_EQ(settings.updateAutomatic(), c.on) << c.name;
    }
}

TEST_F(SettingsTest, ALastCheckThatIsNoDateIsNone) {
    for (const QVariant& stored :
         {QVariant(u"yesterday"_s), QVariant(1734535200), QVariant(true)}) {
        store(u"updateLastChecked"_s, stored);
        EXPECT_EQ(Settings(file).updateLastChecked(), std::nullopt)
            << stored.toString().toStdString();
    }
}

} // namespace
