// The abbreviated date and short time ("Last checked %1." on the Settings tab) in two locales
// whose long dates are built differently.
#include "common/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(AbbreviatedDateTime, TheMonthShortenedAndNoWeekday) {
    const QDateTime when(QDate(2025, 1, 5), QTime(15, 4));
    const QString us =
        Text::abbreviatedDateTime(when, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(us.startsWith("Jan 5, 2025 3:04")) << us.toStdString();
    EXPECT_TRUE(us.endsWith("PM")) << us.toStdString();
    const QString de = Text::abbreviatedDateTime(when, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de, "5. Jan. 2025 15:04") << de.toStdString();
}

} // namespace
