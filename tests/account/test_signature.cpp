// The upload signature, checked against libsodium's HMAC-SHA-256 under the drive's upload key.
#include "TestDrive.h"
#include "drives/Drive.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>

namespace {

QString sodiumSignature(const uint8_t key[32], const QByteArray& message) {
    unsigned char tag[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key, 32);
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  static_cast<unsigned long long>(message.size()));
    crypto_auth_hmacsha256_final(&state, tag);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(tag), sizeof tag).toHex());
}

class UploadSignature : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        sample.makeSample({"--seed", "7", "--days", "30"});
        PvError error = PvError::ok;
        drive = Drive::open(sample.root(), error);
        ASSERT_TRUE(drive) << rawValue(error);
    }
    const uint8_t* uploadKey() const { return pv_upload_key(drive->handle()); }

    TestDrive sample;
    std::unique_ptr<Drive> drive;
};

TEST_F(UploadSignature, EmptyBodyAuthenticatesTheDigitsAndThePeriod) {
    const QByteArray message = "1700000000.";
    ASSERT_EQ(message.size(), 11);
    EXPECT_EQ(drive->signUpload("1700000000", QByteArray()), sodiumSignature(uploadKey(), message));
}

TEST_F(UploadSignature, CoversTimestampPeriodAndTheExactBody) {
    const QByteArray body = drive->exportJSON().toUtf8();
    ASSERT_FALSE(body.isEmpty());
    const QString signature = drive->signUpload("1712345678", body);
    EXPECT_EQ(signature, sodiumSignature(uploadKey(), "1712345678." + body));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(signature).hasMatch())
        << qPrintable(signature);
    // One byte more, or another second, is another signature.
    EXPECT_NE(drive->signUpload("1712345678", body + " "), signature);
    EXPECT_NE(drive->signUpload("1712345679", body), signature);
}

TEST_F(UploadSignature, RefusedCallsLeaveTheOutputUntouched) {
    char out[65];
    std::memset(out, 'x', sizeof out);
    const char body[] = "{}";
    EXPECT_EQ(pv_sign_upload(drive->handle(), "1", body, -1, out), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_sign_upload(nullptr, "1", body, 2, out), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_sign_upload(drive->handle(), nullptr, body, 2, out), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_sign_upload(drive->handle(), "1", nullptr, 0, out), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_sign_upload(drive->handle(), "1", body, 2, nullptr), PV_E_BAD_ARGUMENT);
    for (char c : out) ASSERT_EQ(c, 'x');

    EXPECT_EQ(pv_sign_upload(drive->handle(), "1", body, 2, out), PV_OK);
    EXPECT_EQ(out[64], '\0');
    EXPECT_EQ(QString::fromLatin1(out), sodiumSignature(uploadKey(), "1.{}"));
}

} // namespace
