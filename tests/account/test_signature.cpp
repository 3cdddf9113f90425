// The upload signature, checked against libsodium's HMAC-SHA-256 under the drive's upload key,
// and the drive's id and upload key as the registration sends them.
#include "TestDrive.h"
#include "drives/Drive.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Recomputes upload signatures with libsodium and compares them with those of Drive and of the
// core's C functions. The fixture opens a generated sample drive, and uploadKey turns the hex key
// back into the bytes this helper needs. CoreDrive opens the same drive a second time through the
// C interface, to compare raw values and try refused arguments.
QString sodiumSignature(const QByteArray& key, const QByteArray& message) {
    unsigned char tag[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.constData()),
                                static_cast<size_t>(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  static_cast<unsigned long long>(message.size()));
    crypto_auth_hmacsha256_final(&state, tag);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(tag), sizeof tag).toHex());
}

class UploadSignature : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        // The sample must be complete before it is opened. If an assertion fails here, the test
        // body is not run, so tests may use the drive without checking it.
        sample.makeSample({u"--seed"_s, u"7"_s, u"--days"_s, u"30"_s});
        PvError error = PvError::ok;
        drive = Drive::open(sample.root(), error);
        ASSERT_TRUE(drive) << rawValue(error);
    }
    // The key the server checks with, as the registration hands it over.
    QByteArray uploadKey() const { return QByteArray::fromHex(drive->uploadKey().toLatin1()); }

    // Declared before the drive, so the folder outlives the open handle.
    TestDrive sample;
    std::unique_ptr<Drive> drive;
};

TEST_F(UploadSignature, EmptyBodyAuthenticatesTheDigitsAndThePeriod) {
    // Ten digits and the period make eleven bytes; the period is signed even when no body follows.
    const QByteArray message = "1700000000.";
    ASSERT_EQ(message.size(), 11);
    EXPECT_EQ(drive->signUpload(u"1700000000"_s, QByteArray()),
              sodiumSignature(uploadKey(), message));
}

TEST_F(UploadSignature, CoversTimestampPeriodAndTheExactBody) {
    // A real export serves as the body, so the signature is checked over the bytes of an actual
    // upload.
    const QByteArray body = drive->exportJSON().toUtf8();
    ASSERT_FALSE(body.isEmpty());
    const QString signature = drive->signUpload(u"1712345678"_s, body);
    EXPECT_EQ(signature, sodiumSignature(uploadKey(), "1712345678." + body));
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(signature).hasMatch())
        << qPrintable(signature);
    // One byte more, or another second, is another signature.
    EXPECT_NE(drive->signUpload(u"1712345678"_s, body + " "), signature);
    EXPECT_NE(drive->signUpload(u"1712345679"_s, body), signature);
}

// The core's own handle on the same drive, for what the application never asks of it.
struct CoreDrive {
    explicit CoreDrive(const QString& root) {
        int32_t code = 0;
        handle.reset(pv_open(root.toUtf8().constData(), &code));
        // A constructor cannot use ASSERT, which returns from the function, so the tests assert
        // the handle themselves.
        EXPECT_TRUE(handle) << code;
    }
    struct Close {
        void operator()(pv_drive* drive) const { pv_close(drive); }
    };
    std::unique_ptr<pv_drive, Close> handle;
};

TEST_F(UploadSignature, IdAndUploadKeyAreTheCoresInLowerCaseHex) {
    const CoreDrive core(sample.root());
    ASSERT_TRUE(core.handle);
    // 32 hex digits and the terminating zero.
    char id[33] = {};
    ASSERT_EQ(pv_drive_id_hex(core.handle.get(), id), PV_OK);
    EXPECT_EQ(drive->id(), QString::fromLatin1(id));
    // The core returns a bare pointer to 32 bytes; the length has to be given, as a key may
    // contain zeros.
    const QByteArray key(reinterpret_cast<const char*>(pv_upload_key(core.handle.get())), 32);
    EXPECT_EQ(drive->uploadKey(), QString::fromLatin1(key.toHex()));
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(drive->id()).hasMatch())
        << qPrintable(drive->id());
}

TEST_F(UploadSignature, RefusedCallsLeaveTheOutputUntouched) {
    const CoreDrive core(sample.root());
    ASSERT_TRUE(core.handle);
    const pv_drive* handle = core.handle.get();
    // Room for 64 hex digits and the terminating zero, filled with a letter that is no hex digit
    // so any write would show.
    char out[65];
    std::memset(out, 'x', sizeof out);
    const char body[] = "{}";
    // Each refused call breaks one argument. A null body is refused even with length 0.
    EXPECT_EQ(pv_sign_upload(handle, "1", body, -1, out), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_sign_upload(nullptr, "1", body, 2, out), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_sign_upload(handle, nullptr, body, 2, out), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_sign_upload(handle, "1", nullptr, 0, out), PV_E_BAD_ARGUMENT);
    EXPECT_EQ(pv_sign_upload(handle, "1", body, 2, nullptr), PV_E_BAD_ARGUMENT);
    for (char c : out) ASSERT_EQ(c, 'x');

    // The same arguments, all valid, now succeed, so the refusals above came from the one that was
    // changed.
    EXPECT_EQ(pv_sign_upload(handle, "1", body, 2, out), PV_OK);
    EXPECT_EQ(out[64], '\0');
    EXPECT_EQ(QString::fromLatin1(out), sodiumSignature(uploadKey(), "1.{}"));
}

} // namespace
