// The writer's ERR line: whatever the message holds (a device path given by its caller, say), it
// reaches the application as one line of whole characters.
#include "Report.h"

#include <gtest/gtest.h>

namespace {

TEST(Report, AnErrorIsOneLineOfWholeCharacters) {
    struct Case {
        const char* what;
        std::string message, line;
    } cases[] = {
        {"line feed and return", "a\nb\rc", "ERR a b c"},
        {"tab, vertical tab, form feed, escape", "a\tb\vc\fd\x1b[0m", "ERR a b c d [0m"},
        {"Unicode line breaks",
         "a\xc2\x85"
         "b\xe2\x80\xa8"
         "c\xe2\x80\xa9"
         "d",
         "ERR a b c d"},
        {"a broken sequence before a line feed", "a\xe2\n\x80", "ERR a\xe2 \x80"},
        {"letters beyond ASCII stay",
         "Gr\xc3\xb6\xc3\x9f"
         "e",
         "ERR Gr\xc3\xb6\xc3\x9f"
         "e"},
    };
    for (const Case& c : cases) EXPECT_EQ(Report::errorLine(c.message), c.line) << c.what;

    // Cut at 900 bytes, never inside a character.
    const std::string line = Report::errorLine(std::string(895, 'x') + "\xe2\x82\xac\xe2\x82\xac");
    EXPECT_EQ(line, "ERR " + std::string(895, 'x'));
    EXPECT_EQ(Report::errorLine(std::string(2000, 'y')).size(), 900u);
}

} // namespace
