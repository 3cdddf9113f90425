// Sign-in, the session check and publishing, against pv-devserver on loopback (a real peer that
// checks every signature) and a canned server for the answers pv-devserver never gives.
#include "CannedServer.h"
#include "DevServer.h"
#include "KeyringGuard.h"
#include "TestDrive.h"

#include "account/AccountModel.h"
#include "account/CloudClient.h"
#include "stats/StatsModel.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <sodium.h>

namespace {

const QString writer = "writer@penvale.example";
const QString writerPassword = "correct horse";
const QString writerUser = writer + ":" + writerPassword;

QString signIn(const QString& email, const QString& password) {
    AccountModel account;
    account.setEmail(email);
    account.setPassword(password);
    QCoro::waitFor(account.signIn());
    return account.accountStatus();
}

bool sessionAccepted() {
    return QCoro::waitFor([]() -> QCoro::Task<bool> {
        const auto client = co_await CloudClient::create();
        co_return co_await client->signedIn();
    }());
}

QString get(const QString& url) {
    return QCoro::waitFor([](QString url) -> QCoro::Task<QString> {
        std::unique_ptr<QNetworkReply> reply(CloudClient::network().get(QNetworkRequest(url)));
        co_await reply.get();
        co_return QString::fromUtf8(reply->readAll());
    }(url));
}

// ---- Signing in ---------------------------------------------------------------------------

using SignIn = KeyringTest;

TEST_F(SignIn, SuccessStoresTheTokenAndEmptiesThePassword) {
    DevServer server({"--user", writerUser});
    AccountModel account;
    account.setEmail(" " + writer + " "); // sent and shown as typed
    account.setPassword(writerPassword);
    QCoro::Task<> flow = account.signIn();
    EXPECT_TRUE(account.busy());
    QCoro::waitFor(flow);

    EXPECT_FALSE(account.busy());
    EXPECT_EQ(account.accountStatus(), "Signed in as  " + writer + " .");
    EXPECT_EQ(account.password(), QString());
    EXPECT_TRUE(storedToken().has_value());
    EXPECT_TRUE(sessionAccepted());
}

TEST_F(SignIn, SecondAccountReplacesTheStoredSession) {
    DevServer server({"--user", writerUser, "--user", "editor@penvale.example:other"});
    ASSERT_EQ(signIn(writer, writerPassword), "Signed in as " + writer + ".");
    const auto first = storedToken();
    EXPECT_EQ(signIn("editor@penvale.example", "other"), "Signed in as editor@penvale.example.");
    EXPECT_NE(storedToken(), first);
    EXPECT_TRUE(sessionAccepted());
}

TEST_F(SignIn, FailureShowsTheServersMessageAndKeepsThePassword) {
    DevServer server({"--user", writerUser});
    AccountModel account;
    account.setEmail(writer);
    account.setPassword("wrong");
    QCoro::waitFor(account.signIn());
    EXPECT_EQ(account.accountStatus(), "That email and password do not match an account.");
    EXPECT_EQ(account.password(), "wrong");
    EXPECT_FALSE(account.busy());
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(SignIn, AnswersWithoutAMessageReadAsUnreachable) {
    CannedServer fake;
    fake.answer("POST", "/api/v1/auth/login",
                {502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"});
    EXPECT_EQ(signIn(writer, writerPassword), "Could not reach " + fake.url() + ".");

    const QString closed = closedLoopbackUrl();
    qputenv("PV_SERVER", closed.toUtf8());
    EXPECT_EQ(signIn(writer, writerPassword), "Could not reach " + closed + ".");

    qputenv("PV_SERVER", "");
    EXPECT_EQ(signIn(writer, writerPassword), "Could not reach .");
}

TEST_F(SignIn, SuccessWithoutATokenErasesTheStoredOne) {
    storeToken("earlier-session");
    CannedServer fake;
    fake.answer("POST", "/api/v1/auth/login", {200, R"({"welcome":true})"});
    EXPECT_EQ(signIn(writer, writerPassword), "Signed in as " + writer + ".");
    EXPECT_EQ(storedToken(), std::nullopt);

    // The next publication asks for a sign-in without asking the server.
    TestDrive drive;
    drive.makeSample({"--seed", "3"});
    StatsModel stats;
    stats.setSelection(drive.root());
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), "Sign in on the Account tab first.");
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(SignIn, SignOutSaysSoAtOnceAndErasesTheToken) {
    storeToken("a-session");
    AccountModel account;
    account.setAccountStatus("Signed in as " + writer + ".");
    account.signOut();
    EXPECT_EQ(account.accountStatus(), "Not signed in.");
    EXPECT_TRUE(QTest::qWaitFor([] { return !storedToken(); }, 5000));
    account.signOut(); // signed out already: harmless
    EXPECT_EQ(account.accountStatus(), "Not signed in.");
}

// ---- The session check --------------------------------------------------------------------

using SessionCheck = KeyringTest;

TEST_F(SessionCheck, RejectedTokenIsErased) {
    DevServer server({"--user", writerUser});
    storeToken("not-a-session-of-this-server");
    EXPECT_FALSE(sessionAccepted());
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(SessionCheck, ExpiredSessionIsRefused) {
    DevServer server({"--user", writerUser, "--token-ttl", "1"});
    ASSERT_EQ(signIn(writer, writerPassword), "Signed in as " + writer + ".");
    QTest::qWait(1500);
    EXPECT_FALSE(sessionAccepted());
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(SessionCheck, TransferFailureKeepsTheToken) {
    qputenv("PV_SERVER", closedLoopbackUrl().toUtf8());
    storeToken("still-good");
    TestDrive drive;
    drive.makeSample({"--seed", "4"});
    StatsModel stats;
    stats.setSelection(drive.root());
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), "Sign in on the Account tab first.");
    EXPECT_EQ(storedToken(), "still-good");
    qunsetenv("PV_SERVER");
}

// ---- Publishing ---------------------------------------------------------------------------

class Publish : public KeyringTest {
protected:
    // A sample drive mounted for Volumes::scan and selected, as the Statistics tab has it.
    void mountAndSelect() {
        drive.makeSample({"--seed", "11", "--days", "40"});
        mounted = std::make_unique<MountedDrives>(std::initializer_list<QString>{drive.root()});
        stats.rescan();
        ASSERT_EQ(stats.selection(), drive.root());
    }
    QString driveId() {
        PvError error = PvError::ok;
        const auto opened = Drive::open(drive.root(), error);
        char id[33] = {};
        pv_drive_id_hex(opened ? opened->handle() : nullptr, id);
        return QString::fromLatin1(id);
    }

    TestDrive drive;
    std::unique_ptr<MountedDrives> mounted;
    StatsModel stats;
};

TEST_F(Publish, RegistersAndUploadsWithASignatureTheServerAccepts) {
    DevServer server({"--user", writerUser});
    ASSERT_EQ(signIn(writer, writerPassword), "Signed in as " + writer + ".");
    mountAndSelect();
    QCoro::Task<> flow = stats.publish();
    EXPECT_TRUE(stats.busy());
    QCoro::waitFor(flow);

    const QString profile = server.url() + "/drives/" + driveId();
    EXPECT_EQ(stats.status(), "Published to " + profile);
    EXPECT_FALSE(stats.busy());
    // The page shows what arrived, under the volume's name.
    const QString page = get(profile);
    EXPECT_TRUE(page.contains(stats.volumes().first().name.toHtmlEscaped())) << qPrintable(page);
    EXPECT_TRUE(page.contains(QString::number(stats.summary()->words))) << qPrintable(page);

    // A drive that was registered once is simply registered again.
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), "Published to " + profile);
}

TEST_F(Publish, DriveOfAnotherAccountIsRefused) {
    DevServer server({"--user", writerUser, "--user", "editor@penvale.example:other"});
    mountAndSelect();
    ASSERT_EQ(signIn(writer, writerPassword), "Signed in as " + writer + ".");
    QCoro::waitFor(stats.publish());
    ASSERT_TRUE(stats.status().startsWith("Published to "));

    ASSERT_EQ(signIn("editor@penvale.example", "other"), "Signed in as editor@penvale.example.");
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), "That drive belongs to another account.");
}

TEST_F(Publish, WithoutASessionAsksToSignIn) {
    DevServer server({"--user", writerUser});
    mountAndSelect();
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), "Sign in on the Account tab first.");
    EXPECT_FALSE(stats.busy());
}

TEST_F(Publish, NothingSelectedChangesNothing) {
    StatsModel idle;
    const QString before = idle.status();
    QCoro::waitFor(idle.publish());
    EXPECT_EQ(idle.status(), before);
    EXPECT_FALSE(idle.busy());
}

TEST_F(Publish, FolderThatIsNoDriveGivesTheCoresText) {
    TestDrive empty;
    stats.setSelection(empty.root());
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), "not a Penvale drive");
    EXPECT_FALSE(stats.busy());
}

// The canned server sees exactly what is sent: an unlisted volume's empty label, a registration
// failure passed over, and the signature checked here with libsodium.
TEST_F(Publish, RegistrationFailureIsPassedOverAndTheUploadDecides) {
    ASSERT_GE(sodium_init(), 0);
    CannedServer fake;
    fake.answer("GET", "/api/v1/me", {200, R"({"email":"x"})"});
    fake.answer("POST", "/api/v1/drives/register", {500, R"({"message":"Registry down."})"});
    fake.answer("POST", "/api/v1/drives/[0-9a-f]{32}/stats", {200, "{}"});
    storeToken("fake-session");
    drive.makeSample({"--seed", "5"});
    stats.setSelection(drive.root()); // not in volumes: no longer listed

    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), "Published.");

    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 3u);
    const QJsonObject registration =
        QJsonDocument::fromJson(QByteArray::fromStdString(seen[1].body)).object();
    EXPECT_EQ(registration.value("label"), QString());
    EXPECT_EQ(registration.value("drive_id"), driveId());
    EXPECT_EQ(seen[1].headers.find("Authorization")->second, "Bearer fake-session");

    const CannedServer::Request& upload = seen[2];
    EXPECT_EQ(upload.path, "/api/v1/drives/" + driveId().toStdString() + "/stats");
    EXPECT_EQ(upload.headers.find("Content-Type")->second, "application/json");
    const std::string timestamp = upload.headers.find("X-PV-Timestamp")->second;
    const QByteArray key =
        QByteArray::fromHex(registration.value("k_upload").toString().toLatin1());
    ASSERT_EQ(key.size(), 32);
    const std::string message = timestamp + "." + upload.body;
    unsigned char tag[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), 32);
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&state, tag);
    EXPECT_EQ(upload.headers.find("X-PV-Signature")->second,
              QByteArray(reinterpret_cast<const char*>(tag), sizeof tag).toHex().toStdString());
}

TEST_F(Publish, UploadFailureShowsTheServersSentence) {
    CannedServer fake;
    fake.answer("GET", "/api/v1/me", {200, "{}"});
    fake.answer("POST", "/api/v1/drives/register", {200, "{}"});
    fake.answer("POST", "/api/v1/drives/[0-9a-f]{32}/stats",
                {403, R"({"message":"That drive is not registered to this account."})"});
    storeToken("fake-session");
    mountAndSelect();
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), "That drive is not registered to this account.");
}

} // namespace
