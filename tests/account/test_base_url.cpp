// The server address: PV_SERVER even when empty, else the built-in HTTPS default; slashes
// trimmed from both ends.
#include "EnvironmentGuard.h"
#include "account/CloudClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BaseURL : public ::testing::Test {
protected:
    // Each test begins with the variable unset, which the test of the default depends on.
    EnvironmentGuard server{"PV_SERVER", std::nullopt};
};

TEST_F(BaseURL, TrimsSlashesFromBothEnds) {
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
        // The last two values show that leading slashes go as well, and that slashes alone leave
        // an empty address.
        server.set(c.value);
        EXPECT_EQ(CloudClient::baseURL(), QString::fromUtf8(c.expected)) << c.value;
        // The path brings its own slash, so an untrimmed base would give "8750//api/v1/me".
        EXPECT_FALSE((CloudClient::baseURL() + u"/api/v1/me"_s).contains(u"//api"_s)) << c.value;
    }
}

// Set but empty differs from unset: it gives an empty address, not PV_DEFAULT_SERVER.
TEST_F(BaseURL, EmptyVariableIsUsedNotTheDefault) {
    server.set(QByteArray());
    EXPECT_EQ(CloudClient::baseURL(), QString());
}

TEST_F(BaseURL, BuiltInDefaultIsHttpsWithoutTrailingSlash) {
    EXPECT_EQ(CloudClient::baseURL(), QString::fromUtf8(PV_DEFAULT_SERVER));
    EXPECT_TRUE(CloudClient::baseURL().startsWith(u"https://"_s));
    EXPECT_FALSE(CloudClient::baseURL().endsWith('/'));
}

} // namespace
