// The session token in a real Secret Service (gnome-keyring on a private bus) through
// QtKeychain, and the read-only fallback file beside it.
#include "KeyringGuard.h"

#include <QFile>

#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

// Checks where the session token is kept and which source wins when there are two. Tests write
// through storeToken and read through storedToken, while keyringItem looks at the keyring directly
// and writeFallback plants the file, so each place can be examined apart from the other. The
// keyring comes first, the file counts only without an item there, and storing or clearing deletes
// the file.
void writeFallback(const QByteArray& bytes) {
    QFile file(SessionTokenStore::fallbackTokenFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is closed when it goes out of scope, so the bytes are there before the next read.
    file.write(bytes);
}

// What the keyring itself holds for the application, read past SessionTokenStore.
std::optional<QString> keyringItem() {
    QKeychain::ReadPasswordJob job(u"PenvaleFlasher"_s);
    // The job lives on the stack; by default it would delete itself after finishing.
    job.setAutoDelete(false);
    job.setKey(u"session-token"_s);
    job.start();
    QCoro::waitFor(qCoro(&job, &QKeychain::Job::finished));
    // Any error reads as no item, a missing entry included.
    if (job.error() != QKeychain::NoError) return std::nullopt;
    return job.textData();
}

using TokenStore = KeyringTest;

TEST_F(TokenStore, WritesReadsAndErasesTheKeyringItem) {
    EXPECT_EQ(storedToken(), std::nullopt);
    storeToken(u"first-token"_s);
    EXPECT_EQ(keyringItem(), u"first-token"_s);
    EXPECT_EQ(storedToken(), u"first-token"_s);
    EXPECT_FALSE(QFile::exists(SessionTokenStore::fallbackTokenFile()))
        << "the token went to a plain file";

    storeToken(u"second-token"_s); // replaces, never adds a second item
    EXPECT_EQ(storedToken(), u"second-token"_s);

    storeToken(std::nullopt);
    EXPECT_EQ(keyringItem(), std::nullopt);
    EXPECT_EQ(storedToken(), std::nullopt);
    storeToken(std::nullopt); // erasing what is not there is harmless
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(TokenStore, EmptyTextErasesAndReadsAreTrimmed) {
    storeToken(u"kept"_s);
    storeToken(QString());
    EXPECT_EQ(keyringItem(), std::nullopt);

    storeToken(u"  padded-token\n"_s);
    EXPECT_EQ(storedToken(), u"padded-token"_s);
}

TEST_F(TokenStore, FallbackFileIsReadOnlyWhenTheKeyringHasNoItem) {
    writeFallback("  file-token \r\n");
    EXPECT_EQ(storedToken(), u"file-token"_s);

    storeToken(u"keyring-token"_s);
    EXPECT_FALSE(QFile::exists(SessionTokenStore::fallbackTokenFile()))
        << "writing deletes the file";
    // The previous write deleted the file, so it is planted again to have both sources present.
    writeFallback("file-token");
    EXPECT_EQ(storedToken(), u"keyring-token"_s);

    storeToken(std::nullopt);
    EXPECT_FALSE(QFile::exists(SessionTokenStore::fallbackTokenFile()))
        << "clearing deletes the file";
}

TEST_F(TokenStore, BlankOrUndecodableFallbackCountsAsNoToken) {
    // Whitespace alone, nothing at all, and bytes that can never occur in UTF-8.
    for (const QByteArray& content :
         {QByteArray(" \t\r\n \n"), QByteArray(), QByteArray("\xff\xfe tok")}) {
        writeFallback(content);
        EXPECT_EQ(storedToken(), std::nullopt) << content.toHex().constData();
    }
}

} // namespace
