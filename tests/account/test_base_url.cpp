// The server address: PV_SERVER even when empty, else the built-in HTTPS default; slashes
// trimmed from both ends.
#include "account/CloudClient.h"

#include <gtest/gtest.h>

namespace {

class BaseURL : public ::testing::Test {
protected:
    void TearDown() override { qunsetenv("PV_SERVER"); }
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
        qputenv("PV_SERVER", c.value);
        EXPECT_EQ(CloudClient::baseURL(), QString(c.expected)) << c.value;
        EXPECT_FALSE((CloudClient::baseURL() + "/api/v1/me").contains("//api")) << c.value;
    }
}

TEST_F(BaseURL, EmptyVariableIsUsedNotTheDefault) {
    qputenv("PV_SERVER", "");
    EXPECT_EQ(CloudClient::baseURL(), QString());
}

TEST_F(BaseURL, BuiltInDefaultIsHttpsWithoutTrailingSlash) {
    qunsetenv("PV_SERVER");
    EXPECT_EQ(CloudClient::baseURL(), QStringLiteral(PV_DEFAULT_SERVER));
    EXPECT_TRUE(CloudClient::baseURL().startsWith("https://"));
    EXPECT_FALSE(CloudClient::baseURL().endsWith('/'));
}

} // namespace
