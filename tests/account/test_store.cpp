// The session token in a real Secret Service (gnome-keyring on a private bus) through
// QtKeychain, and the read-only fallback file beside it.
#include "KeyringGuard.h"

#include <QFile>

#include <qt6keychain/keychain.h>

namespace {

void writeFallback(const QByteArray& bytes) {
    QFile file(Store::fallbackTokenFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What the keyring itself holds for the application, read past Store.
std::optional<QString> keyringItem() {
    QKeychain::ReadPasswordJob job("PenvaleFlasher");
    job.setAutoDelete(false);
    job.setKey("session-token");
    job.start();
    QCoro::waitFor(qCoro(&job, &QKeychain::Job::finished));
    if (job.error() != QKeychain::NoError) return std::nullopt;
    return job.textData();
}

using TokenStore = KeyringTest;

TEST_F(TokenStore, WritesReadsAndErasesTheKeyringItem) {
    EXPECT_EQ(storedToken(), std::nullopt);
    storeToken("first-token");
    EXPECT_EQ(keyringItem(), "first-token");
    EXPECT_EQ(storedToken(), "first-token");
    EXPECT_FALSE(QFile::exists(Store::fallbackTokenFile())) << "the token went to a plain file";

    storeToken("second-token"); // replaces, never adds a second item
    EXPECT_EQ(storedToken(), "second-token");

    storeToken(std::nullopt);
    EXPECT_EQ(keyringItem(), std::nullopt);
    EXPECT_EQ(storedToken(), std::nullopt);
    storeToken(std::nullopt); // erasing what is not there is harmless
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(TokenStore, EmptyTextErasesAndReadsAreTrimmed) {
    storeToken("kept");
    storeToken(QString());
    EXPECT_EQ(keyringItem(), std::nullopt);

    storeToken("  padded-token\n");
    EXPECT_EQ(storedToken(), "padded-token");
}

TEST_F(TokenStore, FallbackFileIsReadOnlyWhenTheKeyringHasNoItem) {
    writeFallback("  file-token \r\n");
    EXPECT_EQ(storedToken(), "file-token");

    storeToken("keyring-token");
    EXPECT_FALSE(QFile::exists(Store::fallbackTokenFile())) << "writing deletes the file";
    writeFallback("file-token");
    EXPECT_EQ(storedToken(), "keyring-token");

    storeToken(std::nullopt);
    EXPECT_FALSE(QFile::exists(Store::fallbackTokenFile())) << "clearing deletes the file";
}

TEST_F(TokenStore, BlankOrUndecodableFallbackCountsAsNoToken) {
    for (const QByteArray& content :
         {QByteArray(" \t\r\n \n"), QByteArray(), QByteArray("\xff\xfe tok")}) {
        writeFallback(content);
        EXPECT_EQ(storedToken(), std::nullopt) << content.toHex().constData();
    }
}

} // namespace
