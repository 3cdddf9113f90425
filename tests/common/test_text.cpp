// The shared text rules: trimming blanks (spaces and tabs always, line breaks only when asked),
// and the abbreviated date and short time in two locales whose long dates are built differently.
#include "common/Text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Text, TrimBlanks) {
    struct Case {
        QString text;
        Text::Blanks blanks;
        QString expected;
    };
    constexpr auto spaces = Text::Blanks::spacesAndTabs, breaks = Text::Blanks::withLineBreaks;
    const Case cases[] = {
        {u""_s, spaces, u""_s},
        {u" \t "_s, spaces, u""_s},
        {u"\tSanDisk Cruzer  "_s, spaces, u"SanDisk Cruzer"_s},
        {u"\nName\r\n"_s, spaces, u"\nName\r\n"_s},
        {u" \r\nERR no space left\n "_s, breaks, u"ERR no space left"_s},
        {u"a \n b"_s, breaks, u"a \n b"_s},
        {u"\u00a0x\u00a0"_s, breaks, u"\u00a0x\u00a0"_s}, // only ASCII blanks are blanks here
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::trimBlanks(c.text, c.blanks), c.expected) << c.text.toStdString();
}

TEST(Text, AbbreviatedDateTimeShortensTheMonthAndDropsTheWeekday) {
    const QDateTime when(QDate(2025, 1, 5), QTime(15, 4));
    const QString us =
        Text::abbreviatedDateTime(when, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(us.startsWith(u"Jan 5, 2025 3:04"_s)) << us.toStdString();
    EXPECT_TRUE(us.endsWith(u"PM"_s)) << us.toStdString();
    const QString de = Text::abbreviatedDateTime(when, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de, u"5. Jan. 2025 15:04"_s) << de.toStdString();
}
