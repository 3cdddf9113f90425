// JSON::field is a text scan with deliberate quirks; each row pins one of them.
#include "account/JSON.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Feeds short texts to JSON::field and compares the string it returns. The rows show a scan and
// not a parser: it finds the quoted name, moves past the next colon, then takes a quoted string or
// a bare run of characters. A missing member and an empty value both come back empty, so callers
// cannot tell them apart.
struct Case {
    const char* what;
    const char* json;
    const char* name;
    const char* expected;
};

// In the row with label, the first "token" is a value; the next colon after it belongs to email,
// so e@x is returned. In [1,2] the comma ends the bare value, leaving [1.
const Case cases[] = {
    {"plain string", R"({"token":"abc123"})", "token", "abc123"},
    {"escaped quotes", R"({"message":"Say \"hi\" first"})", "message", R"(Say "hi" first)"},
    {"two backslashes give one", R"({"message":"a\\b"})", "message", R"(a\b)"},
    {"backslash n gives the letter", R"({"message":"one\ntwo"})", "message", "onentwo"},
    {"trailing backslash kept", R"({"message":"abc\)", "message", R"(abc\)"},
    {"missing closing quote", R"({"message":"abc)", "message", "abc"},
    {"spaces after the colon", R"({"message":   "x"})", "message", "x"},
    {"bare number", R"({"seq":42,"x":1})", "seq", "42"},
    {"bare value with spaces", R"({"ok":   true   })", "ok", "true"},
    {"bare value with tabs", "{\"n\":\t7\t}", "n", "7"},
    {"tab before a string makes it bare", "{\"s\":\t\"x\"}", "s", "\"x\""},
    {"line break before the brace is kept", "{\"n\":5\n}", "n", "5\n"},
    {"bare value ends at a bracket", R"({"list":[1,2]})", "list", "[1"},
    {"null as text", R"({"token":null})", "token", "null"},
    {"first member of the name wins", R"({"a":"1","a":"2"})", "a", "1"},
    {"key found first inside an earlier string", R"({"label":"token","email":"e@x","token":"t"})",
     "token", "e@x"},
    {"names compare exactly", R"({"Token":"abc"})", "token", ""},
    {"missing member", R"({"message":"x"})", "token", ""},
    {"no colon after the name", R"(["token"])", "token", ""},
    {"text ends after the colon", R"({"token":   )", "token", ""},
    {"empty string value", R"({"token":""})", "token", ""},
    {"empty text", "", "token", ""},
};

TEST(JSONField, Table) {
    for (const Case& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the row's description names the
        // one that failed.
        EXPECT_EQ(JSON::field(QString::fromUtf8(c.json), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.expected))
            << c.what;
    }
}

TEST(JSONField, KeepsNonAsciiText) {
    // Characters beyond ASCII must come through unchanged.
    EXPECT_EQ(JSON::field(u"{\"message\":\"Grüße, Zoë\"}"_s, u"message"_s), u"Grüße, Zoë"_s);
}

} // namespace
