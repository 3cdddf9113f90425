// The keyring tests write and erase the application's real token item, so they run only on the
// private session bus that with-keyring.sh sets up, never against the user's own keyring.
#pragma once

#include <QCoroSignal>
#include <QCoroTask>

#include <gtest/gtest.h>

#include "account/SessionTokenStore.h"

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("PV_TEST_KEYRING"), "private")
            << "run through with-keyring.sh (ctest does)";
        QCoro::waitFor(SessionTokenStore::setToken(std::nullopt));
    }
    void TearDown() override { QCoro::waitFor(SessionTokenStore::setToken(std::nullopt)); }

    static std::optional<QString> storedToken() {
        return QCoro::waitFor(SessionTokenStore::token());
    }
    static void storeToken(std::optional<QString> token) {
        QCoro::waitFor(SessionTokenStore::setToken(std::move(token)));
    }
};
