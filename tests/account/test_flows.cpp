// Sign-in, the session check and publishing, against pv-devserver on loopback (a real peer that
// checks every signature) and a canned server for the answers pv-devserver never gives.
#include "CannedServer.h"
#include "DevServer.h"
#include "EnvironmentGuard.h"
#include "KeyringGuard.h"
#include "TestDrive.h"

#include "account/AccountModel.h"
#include "account/CloudClient.h"
#include "stats/StatsModel.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QThread>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the account and statistics models against a local server and compares the status text, the
// stored token and the requests that result. A typical test starts a server, signs in or plants a
// token with storeToken, then waits for a flow with QCoro::waitFor, which turns the event loop
// until the coroutine ends. The stored token links the flows: signing in writes it, the session
// check sends it and erases it when the server refuses it, and publishing stops without it. A
// server must therefore be up, and the token in place, before the flow under test begins.
const QString writer = u"writer@penvale.example"_s;
const QString writerPassword = u"correct horse"_s;
const QString writerUser = writer + u':' + writerPassword;
const QString signInFirst = u"Sign in on the Account tab first."_s;

// Includes the closing full stop, so the result can be compared whole with what signIn returns.
QString signedInAs(const QString& email) {
    return u"Signed in as "_s + email + u'.';
}

// The world of one test: its own network access manager, as the application object owns one.
class Flows : public KeyringTest {
protected:
    // Uses a fresh AccountModel for each call, so two sign-ins in one test share nothing but the
    // network manager and the stored token. Success and failure both end up in the status text,
    // which is why that is returned rather than a flag.
    QString signIn(const QString& email, const QString& password) {
        AccountModel account(network);
        account.setEmail(email);
        account.setPassword(password);
        QCoro::waitFor(account.signIn());
        return account.accountStatus();
    }

    // Not a mere query: when the server refuses the token, the check erases it from the store. The
    // manager is a parameter of the coroutine and not a capture, because parameters are kept in
    // the coroutine's frame while captures stay behind in the lambda object.
    bool sessionAccepted() {
        return QCoro::waitFor([](QNetworkAccessManager& network) -> QCoro::Task<bool> {
            const auto client = co_await CloudClient::create(network);
            co_return co_await client->signedIn();
        }(network));
    }

    // Fetches a page as an ordinary visitor, with no session attached. The HTTP status is not
    // looked at; an error page comes back as its text, and the caller's search in it then fails.
    // The address is taken by value so that it lives across the suspension.
    QString get(const QString& url) {
        return QCoro::waitFor(
            [](QNetworkAccessManager& network, QString url) -> QCoro::Task<QString> {
                // The caller owns a reply from QNetworkAccessManager, so the pointer deletes it
                // once the body has been read.
                std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
                co_await reply.get();
                co_return QString::fromUtf8(reply->readAll());
            }(network, url));
    }

    // Being in the base class, it is built before the models of derived fixtures and destroyed
    // after them, so they never hold a dead manager.
    QNetworkAccessManager network;
};

// ---- Signing in ---------------------------------------------------------------------------

using SignIn = Flows;

TEST_F(SignIn, SuccessStoresTheTokenAndEmptiesThePassword) {
    DevServer server({u"--user"_s, writerUser});
    AccountModel account(network);
    account.setEmail(u' ' + writer + u' '); // sent and shown as typed
    account.setPassword(writerPassword);
    // The task starts running inside the call and comes back at its first suspension, so busy can
    // be seen here before the event loop has turned. Waiting on signIn() directly would hide that
    // state.
    QCoro::Task<> flow = account.signIn();
    EXPECT_TRUE(account.busy());
    QCoro::waitFor(flow);

    EXPECT_FALSE(account.busy());
    // The typed spaces survive: one follows the sentence's own space, giving two, and the other
    // stands before the full stop.
    EXPECT_EQ(account.accountStatus(), u"Signed in as  "_s + writer + u" ."_s);
    EXPECT_EQ(account.password(), QString());
    EXPECT_TRUE(storedToken().has_value());
    EXPECT_TRUE(sessionAccepted());
}

TEST_F(SignIn, SecondAccountReplacesTheStoredSession) {
    DevServer server({u"--user"_s, writerUser, u"--user"_s, u"editor@penvale.example:other"_s});
    ASSERT_EQ(signIn(writer, writerPassword), signedInAs(writer));
    // Tokens are opaque to the test, so the first is kept merely to show that the second sign-in
    // stored a different one.
    const auto first = storedToken();
    EXPECT_EQ(signIn(u"editor@penvale.example"_s, u"other"_s),
              signedInAs(u"editor@penvale.example"_s));
    EXPECT_NE(storedToken(), first);
    EXPECT_TRUE(sessionAccepted());
}

TEST_F(SignIn, FailureShowsTheServersMessageAndKeepsThePassword) {
    DevServer server({u"--user"_s, writerUser});
    // The model is built here and not through signIn, because its password and busy flag are read
    // after the failure.
    AccountModel account(network);
    account.setEmail(writer);
    account.setPassword(u"wrong"_s);
    QCoro::waitFor(account.signIn());
    EXPECT_EQ(account.accountStatus(), u"That email and password do not match an account."_s);
    EXPECT_EQ(account.password(), u"wrong"_s);
    EXPECT_FALSE(account.busy());
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(SignIn, AnswersWithoutAMessageReadAsUnreachable) {
    CannedServer fake;
    // An HTML error page has no message to show, so the model falls back to naming the server's
    // address.
    fake.answer("POST", "/api/v1/auth/login",
                {502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"});
    EXPECT_EQ(signIn(writer, writerPassword), u"Could not reach "_s + fake.url() + u'.');

    const QString closed = closedLoopbackUrl();
    // Takes the place of the canned server's address for the rest of the test; here the connection
    // itself fails, yet the text has the same form.
    EnvironmentGuard server("PV_SERVER", closed.toUtf8());
    EXPECT_EQ(signIn(writer, writerPassword), u"Could not reach "_s + closed + u'.');

    // With no address to name, the sentence runs straight from its last space to the full stop.
    server.set(QByteArray());
    EXPECT_EQ(signIn(writer, writerPassword), u"Could not reach ."_s);
}

TEST_F(SignIn, SuccessWithoutATokenErasesTheStoredOne) {
    // Planted first so that the erasure can be seen; an empty store would pass the check below
    // whatever sign-in did.
    storeToken(u"earlier-session"_s);
    CannedServer fake;
    fake.answer("POST", "/api/v1/auth/login", {200, R"({"welcome":true})"});
    EXPECT_EQ(signIn(writer, writerPassword), signedInAs(writer));
    EXPECT_EQ(storedToken(), std::nullopt);

    // The next publication asks for a sign-in without asking the server.
    TestDrive drive;
    // A valid drive is needed, because publish reports a folder that is no drive before it asks
    // about the session.
    drive.makeSample({u"--seed"_s, u"3"_s});
    StatsModel stats(network);
    stats.drives().setRoot(drive.root());
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), signInFirst);
    // The one request is the sign-in itself; publishing without a token sent none.
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(SignIn, SignOutSaysSoAtOnceAndErasesTheToken) {
    storeToken(u"a-session"_s);
    AccountModel account(network);
    account.setAccountStatus(signedInAs(writer));
    account.signOut();
    EXPECT_EQ(account.accountStatus(), u"Not signed in."_s);
    // The text changes within the call, but erasing from the keyring goes on afterwards. qWaitFor
    // turns the event loop and looks again until the token is gone or five seconds have passed.
    EXPECT_TRUE(QTest::qWaitFor([] { return !storedToken(); }, 5000));
    account.signOut(); // signed out already: harmless
    EXPECT_EQ(account.accountStatus(), u"Not signed in."_s);
}

// ---- The session check --------------------------------------------------------------------

using SessionCheck = Flows;

TEST_F(SessionCheck, RejectedTokenIsErased) {
    DevServer server({u"--user"_s, writerUser});
    // A token this server never issued, so its refusal is a real answer; compare
    // TransferFailureKeepsTheToken, where no answer comes and the token stays.
    storeToken(u"not-a-session-of-this-server"_s);
    EXPECT_FALSE(sessionAccepted());
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(SessionCheck, ExpiredSessionIsRefused) {
    DevServer server({u"--user"_s, writerUser, u"--token-ttl"_s, u"1"_s});
    ASSERT_EQ(signIn(writer, writerPassword), signedInAs(writer));
    // Sessions last one second here, so 1.5 seconds outlives the token. The sign-in above must
    // come first and succeed, or the refusal would prove nothing about expiry.
    QTest::qWait(1500);
    EXPECT_FALSE(sessionAccepted());
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(SessionCheck, TransferFailureKeepsTheToken) {
    EnvironmentGuard server("PV_SERVER", closedLoopbackUrl().toUtf8());
    storeToken(u"still-good"_s);
    TestDrive drive;
    drive.makeSample({u"--seed"_s, u"4"_s});
    StatsModel stats(network);
    stats.drives().setRoot(drive.root());
    QCoro::waitFor(stats.publish());
    // The user sees the same request as with no session at all; the difference lies in the store,
    // since a failed transfer says nothing about whether the token is still valid.
    EXPECT_EQ(stats.status(), signInFirst);
    EXPECT_EQ(storedToken(), u"still-good"_s);
}

// How many requests for path arrived carrying the session as a bearer token.
size_t bearersSeen(const CannedServer& server, const std::string& path) {
    size_t n = 0;
    // Only the header's presence is counted, not its value.
    for (const CannedServer::Request& r : server.requests())
        n += r.path == path && r.headers.count("Authorization") > 0;
    return n;
}

// The location goes out unchanged, so callers pass a full address with host and port.
CannedServer::Answer redirect(int status, const QString& location) {
    return {status, "", "text/plain", {{"Location", location.toStdString()}}};
}

// The session goes only to the server that issued it: a redirect to another port or another
// host name is not followed, and the flow reads it as no answer, keeping the token. A redirect
// within the server is followed, which shows that the redirects really arrive.
TEST_F(SessionCheck, TheTokenNeverFollowsARedirectToAnotherHost) {
    CannedServer elsewhere; // first, so that PV_SERVER names the front server
    // Answers any GET as a valid session check would be answered, so a redirect that was followed
    // would count as signed in and show up in the status below.
    elsewhere.answer("GET", ".*", {200, R"({"email":"x"})"});
    CannedServer front;
    front.answer("GET", "/api/v1/moved", {200, R"({"email":"x"})"});
    storeToken(u"front-session"_s);

    // The control case: a 307 to the same host and port is followed with the token, which leaves
    // the count for the moved path at one. The last checks rely on that figure.
    front.answer("GET", "/api/v1/me", redirect(307, front.url() + u"/api/v1/moved"_s));
    ASSERT_TRUE(sessionAccepted());
    ASSERT_EQ(bearersSeen(front, "/api/v1/moved"), 1u);

    // Keeps the port and changes just the host name, so these rows differ from the server's own
    // address by name.
    const QString elsewhereOnLocalhost =
        u"http://localhost:%1/api/v1/me"_s.arg(QUrl(elsewhere.url()).port());
    const QString frontOnLocalhost =
        u"http://localhost:%1/api/v1/moved"_s.arg(QUrl(front.url()).port());
    // Five rows take the redirect codes to the other port, one adds another name, and the last
    // returns to the front server as localhost. If that last one were followed, the moved path
    // would be counted a second time.
    const struct {
        int status;
        QString location;
    } cases[] = {
        {301, elsewhere.url() + u"/api/v1/me"_s},
        {302, elsewhere.url() + u"/api/v1/me"_s},
        {303, elsewhere.url() + u"/api/v1/me"_s},
        {307, elsewhere.url() + u"/api/v1/me"_s},
        {308, elsewhere.url() + u"/api/v1/me"_s},
        {302, elsewhereOnLocalhost},
        {307, frontOnLocalhost}, // the same server under another name is another host
    };
    TestDrive drive;
    drive.makeSample({u"--seed"_s, u"6"_s});
    StatsModel stats(network);
    stats.drives().setRoot(drive.root());
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(QString::number(c.status) + u' ' + c.location));
        // Replaces the answer given for this path in the previous pass.
        front.answer("GET", "/api/v1/me", redirect(c.status, c.location));
        QCoro::waitFor(stats.publish());
        EXPECT_EQ(stats.status(), signInFirst);
        // The token was stored once, before the loop, so it must survive each pass for the next to
        // send anything.
        EXPECT_EQ(storedToken(), u"front-session"_s);
    }
    // Stricter than the status check: even a request that did get through must not carry the
    // session.
    for (const CannedServer::Request& r : elsewhere.requests())
        EXPECT_EQ(r.headers.count("Authorization"), 0u) << r.method << ' ' << r.path;
    EXPECT_EQ(bearersSeen(front, "/api/v1/moved"), 1u) << "only the redirect within the server";
    // Registration follows the session check, so none may have been sent.
    EXPECT_EQ(front.requestsFor("/api/v1/drives/register"), 0u);
}

// ---- Publishing ---------------------------------------------------------------------------

class Publish : public Flows {
protected:
    // A sample drive mounted for Volumes::scan and chosen, as the Statistics tab has it.
    void mountAndChoose() {
        drive.makeSample({u"--seed"_s, u"11"_s, u"--days"_s, u"40"_s});
        mounted = std::make_unique<MountedDrives>(std::initializer_list<QString>{drive.root()});
        // The sample must exist and be mounted before the scan. Nothing sets the root here: the
        // rescan itself has to choose the drive, and the assertion checks that it did. A failed
        // assertion leaves this helper, not the calling test.
        stats.rescan();
        ASSERT_EQ(stats.drives().root(), drive.root());
    }
    // Opens the drive separately from the model, so expected addresses do not come from the code
    // under test's own state. A drive that will not open gives an empty id.
    QString driveId() {
        PvError error = PvError::ok;
        const auto opened = Drive::open(drive.root(), error);
        return opened ? opened->id() : QString();
    }

    // Members are destroyed in reverse order: the model goes first, then the mount, and the folder
    // last.
    TestDrive drive;
    // Stays null until mountAndChoose; tests that set the root themselves work with a drive that
    // is not listed.
    std::unique_ptr<MountedDrives> mounted;
    StatsModel stats{network};
};

TEST_F(Publish, RegistersAndUploadsWithASignatureTheServerAccepts) {
    DevServer server({u"--user"_s, writerUser});
    ASSERT_EQ(signIn(writer, writerPassword), signedInAs(writer));
    mountAndChoose();
    QCoro::Task<> flow = stats.publish();
    EXPECT_TRUE(stats.busy());
    QCoro::waitFor(flow);

    const QString profile = server.url() + u"/drives/"_s + driveId();
    EXPECT_EQ(stats.status(), u"Published to "_s + profile);
    EXPECT_FALSE(stats.busy());
    // The page shows what arrived, under the volume's name.
    const QString page = get(profile);
    // The page is HTML, so a name with characters such as & appears there in escaped form.
    EXPECT_TRUE(page.contains(stats.drives().volumes().first().name.toHtmlEscaped()))
        << qPrintable(page);
    EXPECT_TRUE(page.contains(QString::number(stats.summary()->words))) << qPrintable(page);

    // A drive that was registered once is simply registered again. (In the same second the
    // same statistics make the same signed upload, which the server refuses as a replay.)
    for (const qint64 sent = QDateTime::currentSecsSinceEpoch();
         QDateTime::currentSecsSinceEpoch() == sent;)
        QThread::msleep(20);
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), u"Published to "_s + profile);
}

TEST_F(Publish, DriveOfAnotherAccountIsRefused) {
    DevServer server({u"--user"_s, writerUser, u"--user"_s, u"editor@penvale.example:other"_s});
    mountAndChoose();
    ASSERT_EQ(signIn(writer, writerPassword), signedInAs(writer));
    QCoro::waitFor(stats.publish());
    ASSERT_TRUE(stats.status().startsWith(u"Published to "_s));

    // Replaces the writer's token; the drive and the model stay the same, so the account is all
    // that differs from the first publication.
    ASSERT_EQ(signIn(u"editor@penvale.example"_s, u"other"_s),
              signedInAs(u"editor@penvale.example"_s));
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), u"That drive belongs to another account."_s);
}

TEST_F(Publish, WithoutASessionAsksToSignIn) {
    DevServer server({u"--user"_s, writerUser});
    mountAndChoose();
    // The server is running and the store is empty, so the text comes from the missing token and
    // not from a failed connection.
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), signInFirst);
    EXPECT_FALSE(stats.busy());
}

TEST_F(Publish, NothingChosenChangesNothing) {
    StatsModel idle(network);
    // Compared with itself, so the test does not depend on the wording of the initial status.
    const QString before = idle.status();
    QCoro::waitFor(idle.publish());
    EXPECT_EQ(idle.status(), before);
    EXPECT_FALSE(idle.busy());
}

TEST_F(Publish, FolderThatIsNoDriveGivesTheCoresText) {
    // A folder without makeSample. No session is stored and no server started, so getting the
    // drive error shows that the drive is opened before either is needed.
    TestDrive empty;
    stats.drives().setRoot(empty.root());
    QCoro::waitFor(stats.publish());
    EXPECT_EQ(stats.status(), u"not a Penvale drive"_s);
    EXPECT_FALSE(stats.busy());
}

// The canned server sees exactly what is sent: an unlisted volume's empty label, a registration
// failure passed over, and the signature checked here with libsodium.
TEST_F(Publish, RegistrationFailureIsPassedOverAndTheUploadDecides) {
    // sodium_init returns 0 the first time, 1 if already initialised and -1 on failure, hence the
    // test for not negative.
    ASSERT_GE(sodium_init(), 0);
    CannedServer fake;
    fake.answer("GET", "/api/v1/me", {200, R"({"email":"x"})"});
    // The message must not reach the user: the final status below speaks of the upload alone.
    fake.answer("POST", "/api/v1/drives/register", {500, R"({"message":"Registry down."})"});
    fake.answer("POST", "/api/v1/drives/[0-9a-f]{32}/stats", {200, "{}"});
    storeToken(u"fake-session"_s);
    drive.makeSample({u"--seed"_s, u"5"_s});
    stats.drives().setRoot(drive.root()); // not in volumes: no longer listed

    QCoro::waitFor(stats.publish());
    // The upload's answer is an empty object, and the text then has no profile address.
    EXPECT_EQ(stats.status(), u"Published."_s);

    const auto seen = fake.requests();
    // Session check, registration, upload, in that order; the indexes below depend on it, so a
    // wrong count ends the test here.
    ASSERT_EQ(seen.size(), 3u);
    const QJsonObject registration =
        QJsonDocument::fromJson(QByteArray::fromStdString(seen[1].body)).object();
    EXPECT_EQ(registration.value(u"label"_s), QString());
    EXPECT_EQ(registration.value(u"drive_id"_s), driveId());
    EXPECT_EQ(seen[1].headers.find("Authorization")->second, "Bearer fake-session");

    const CannedServer::Request& upload = seen[2];
    EXPECT_EQ(upload.path, "/api/v1/drives/" + driveId().toStdString() + "/stats");
    EXPECT_EQ(upload.headers.find("Content-Type")->second, "application/json");
    // Taken from the request and not from the clock, so the signature is recomputed over the very
    // second that was sent.
    const std::string timestamp = upload.headers.find("X-PV-Timestamp")->second;
    // The key travels in the registration as 64 hex digits, which decode to the 32 bytes checked
    // next.
    const QByteArray key =
        QByteArray::fromHex(registration.value(u"k_upload"_s).toString().toLatin1());
    ASSERT_EQ(key.size(), 32);
    // With timestamp 1700000000 and body {} the signed text would be 1700000000.{} and nothing
    // else.
    const std::string message = timestamp + "." + upload.body;
    unsigned char tag[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), 32);
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&state, tag);
    // The 32-byte tag becomes 64 lower-case hex digits.
    EXPECT_EQ(upload.headers.find("X-PV-Signature")->second,
              QByteArray(reinterpret_cast<const char*>(tag), sizeof tag).toHex().toStdString());
}

TEST_F(Publish, UploadFailureShowsTheServersSentence) {
    CannedServer fake;
    // An answer without an email still counts as signed in, so the flow goes on to the upload.
    fake.answer("GET", "/api/v1/me", {200, "{}"});
    fake.answer("POST", "/api/v1/drives/register", {200, "{}"});
    fake.answer("POST", "/api/v1/drives/[0-9a-f]{32}/stats",
                {403, R"({"message":"That drive is not registered to this account."})"});
    storeToken(u"fake-session"_s);
    mountAndChoose();
    QCoro::waitFor(stats.publish());
    // Registration succeeded, so the sentence can come only from the refused upload.
    EXPECT_EQ(stats.status(), u"That drive is not registered to this account."_s);
}

} // namespace
