// Trimming blanks: spaces and tabs always, line breaks only when asked.
#include "common/Text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Text, TrimBlanks) {
    struct Case {
        QString text;
        bool lineBreaksToo;
        QString expected;
    };
    const Case cases[] = {
        {u""_s, false, u""_s},
        {u" \t "_s, false, u""_s},
        {u"\tSanDisk Cruzer  "_s, false, u"SanDisk Cruzer"_s},
        {u"\nName\r\n"_s, false, u"\nName\r\n"_s},
        {u" \r\nERR no space left\n "_s, true, u"ERR no space left"_s},
        {u"a \n b"_s, true, u"a \n b"_s},
        {u"\u00a0x\u00a0"_s, true, u"\u00a0x\u00a0"_s}, // only ASCII blanks are blanks here
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::trimBlanks(c.text, c.lineBreaksToo), c.expected) << c.text.toStdString();
}
