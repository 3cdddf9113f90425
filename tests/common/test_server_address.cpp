// The server address: PV_SERVER even when empty, else the built-in HTTPS default; slashes
// trimmed from both ends.
#include "EnvironmentGuard.h"
#include "common/ServerAddress.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sets the environment variable and checks the address that results, with each test starting from
// an unset variable. The address is read again after every change, so a value remembered from the
// first call would fail the table.
class ServerAddress : public ::testing::Test {
protected:
    EnvironmentGuard server{"PV_SERVER", std::nullopt};
};

TEST_F(ServerAddress, TrimsSlashesFromBothEnds) {
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:8750", "http://127.0.0.1:8750"},
        {"http://127.0.0.1:8750/", "http://127.0.0.1:8750"},
        {"https://accounts.example.org///", "https://accounts.example.org"},
        {"/srv/", "srv"},
        {"///", ""},
    };
    for (const auto& c : cases) {
        server.set(c.value);
        EXPECT_EQ(serverAddress(), QString::fromUtf8(c.expected)) << c.value;
        EXPECT_FALSE((serverAddress() + u"/api/v1/me"_s).contains(u"//api"_s)) << c.value;
    }
}

TEST_F(ServerAddress, EmptyVariableIsUsedNotTheDefault) {
    // An engaged but empty value sets the variable to nothing, which differs from std::nullopt,
    // the unset state.
    server.set(QByteArray());
    EXPECT_EQ(serverAddress(), QString());
}

TEST_F(ServerAddress, BuiltInDefaultIsHttpsWithoutTrailingSlash) {
    EXPECT_EQ(serverAddress(), QString::fromUtf8(PV_DEFAULT_SERVER));
    EXPECT_TRUE(serverAddress().startsWith(u"https://"_s));
    EXPECT_FALSE(serverAddress().endsWith(u'/'));
}

} // namespace
