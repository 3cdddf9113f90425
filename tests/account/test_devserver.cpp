// pv-devserver's own checks, spoken to directly: sessions, ownership of drives, the upload
// signature and its clock window, the state file, and the release folder.
#include "DevServer.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// The key comes as hex and is decoded first, so 64 digits make a 32-byte key. The result is 64
// lower-case digits, and the server refuses the same signature in upper case.
std::string hmacHex(const std::string& keyHex, const std::string& message) {
    const QByteArray key = QByteArray::fromHex(QByteArray::fromStdString(keyHex));
    unsigned char tag[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                                static_cast<size_t>(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&state, tag);
    return QByteArray(reinterpret_cast<const char*>(tag), sizeof tag).toHex().toStdString();
}

// Gives an empty string when the body is not JSON or has no such text member. A missing answer
// gives a text that is not empty, so a test expecting an empty token fails on a lost connection
// instead of taking it for a refusal.
std::string member(const httplib::Result& res, const char* name) {
    if (!res) return "(no answer)";
    return QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
        .object()
        .value(QLatin1StringView(name))
        .toString()
        .toStdString();
}

// One client with its own session. Until signIn is called bearer is empty, and requests go out
// without an Authorization header.
class Peer {
public:
    explicit Peer(const QString& url)
        : http(url.toStdString()) {}

    // Replaces the session even when the sign-in is refused; the header then carries an empty
    // token. The texts go into the JSON unescaped, so they must not contain quotes or backslashes.
    std::string signIn(const std::string& email, const std::string& password) {
        const auto res = http.Post(
            "/api/v1/auth/login",
            R"({"email":")" + email + R"(","password":")" + password + R"("})", "application/json");
        bearer = {{"Authorization", "Bearer " + member(res, "token")}};
        return member(res, "token");
    }
    int registerDrive(const std::string& id, const std::string& key) {
        const auto res =
            http.Post("/api/v1/drives/register", bearer,
                      R"({"drive_id":")" + id + R"(","k_upload":")" + key + R"(","label":"STICK"})",
                      "application/json");
        // 0 stands for no answer and cannot be mistaken for an HTTP status.
        return res ? res->status : 0;
    }
    // Sends the timestamp and signature as given and computes neither, so that a test can pass
    // wrong ones.
    httplib::Result upload(const std::string& id, const std::string& timestamp,
                           const std::string& signature, const std::string& body) {
        // Works on a copy, so the upload headers do not stay in the session's own.
        httplib::Headers headers = bearer;
        headers.emplace("X-PV-Timestamp", timestamp);
        headers.emplace("X-PV-Signature", signature);
        return http.Post(("/api/v1/drives/" + id + "/stats").c_str(), headers, body,
                         "application/json");
    }

    httplib::Client http;
    httplib::Headers bearer;
};

const std::string driveId = "0123456789abcdef0123456789abcdef";
// 64 hex digits, which decode to 16 bytes of 0xaa and 16 of 0x55.
const std::string uploadKey = std::string(32, 'a') + std::string(32, '5');
// Built from driveId when the program starts, so it must stay below it.
const std::string body = R"({"format":2,"drive_id":")" + driveId + R"(","counters":{"words":9}})";

// Seconds since the epoch as decimal text; a negative offset lies in the past.
std::string now(long long offset = 0) {
    return std::to_string(QDateTime::currentSecsSinceEpoch() + offset);
}

TEST(DevServer, UploadIsCheckedAgainstSessionOwnerSignatureAndClock) {
    // sodium_init returns 1 when the library is already initialised, so just a negative result is
    // a failure.
    ASSERT_GE(sodium_init(), 0);
    DevServer server(
        {u"--user"_s, u"a@penvale.example:pa"_s, u"--user"_s, u"b@penvale.example:pb"_s});
    Peer owner(server.url()), other(server.url()), nobody(server.url());
    ASSERT_FALSE(owner.signIn("a@penvale.example", "pa").empty());
    ASSERT_FALSE(other.signIn("b@penvale.example", "pb").empty());
    ASSERT_EQ(owner.registerDrive(driveId, uploadKey), 200);
    // The drive belongs to the first account by now. The same request from its owner succeeds
    // again below.
    EXPECT_EQ(other.registerDrive(driveId, uploadKey), 409);
    EXPECT_EQ(owner.registerDrive(driveId, uploadKey), 200) << "registering again is fine";
    EXPECT_EQ(owner.registerDrive("not-hex", uploadKey), 400);

    const std::string ts = now();
    // The signature covers the timestamp, a dot and the body, so changing either one invalidates
    // it.
    const std::string good = hmacHex(uploadKey, ts + "." + body);
    // Each case departs from a good upload in one respect. The bad timestamps and the body that is
    // not JSON carry signatures made for them, so their 400 does not come from a wrong signature.
    // The first two cases send the good signature itself, which must still be accepted afterwards:
    // a refused upload may not use it up.
    const struct {
        const char* what;
        Peer& peer;
        std::string timestamp, signature, body;
        int status;
    } cases[] = {
        {"without a session", nobody, ts, good, body, 401},
        {"another account's drive", other, ts, good, body, 403},
        {"a changed body", owner, ts, good, body + " ", 403},
        {"an upper-case signature", owner, ts, QString::fromStdString(good).toUpper().toStdString(),
         body, 403},
        {"no signature", owner, ts, "", body, 403},
        {"a timestamp six minutes old", owner, now(-360),
         hmacHex(uploadKey, now(-360) + "." + body), body, 400},
        {"a timestamp six minutes ahead", owner, now(360),
         hmacHex(uploadKey, now(360) + "." + body), body, 400},
        {"a timestamp that is no number", owner, "12a", hmacHex(uploadKey, "12a." + body), body,
         400},
        {"statistics that are not JSON", owner, ts, hmacHex(uploadKey, ts + ".nope"), "nope", 400},
    };
    for (const auto& c : cases) {
        const auto res = c.peer.upload(driveId, c.timestamp, c.signature, c.body);
        // Stops the test here when there is no answer, since the next line reads through res.
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what;
        EXPECT_FALSE(member(res, "message").empty()) << c.what << ": " << res->body;
    }

    const auto accepted = owner.upload(driveId, ts, good, body);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200) << accepted->body;
    const std::string profile = member(accepted, "profile_url");
    EXPECT_EQ(profile, server.url().toStdString() + "/drives/" + driveId);
    // Fetched by the peer without a session: the profile page is public and shows the label given
    // at registration.
    const auto page = nobody.http.Get(("/drives/" + driveId).c_str());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("STICK"), std::string::npos) << page->body;

    // The same signed upload, captured and sent again inside its window, is refused; a new
    // one is not.
    const auto replayed = owner.upload(driveId, ts, good, body);
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->status, 409) << replayed->body;
    EXPECT_FALSE(member(replayed, "message").empty());
    // The newline leaves the JSON valid but changes the signature. The timestamp is the same as
    // before, so it is the repeated signed upload that is refused, not a second one in the same
    // second.
    const std::string changed = body + "\n";
    const auto next = owner.upload(driveId, ts, hmacHex(uploadKey, ts + "." + changed), changed);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200) << next->body;
}

// Whether an address has an account must not show in how long a refusal takes: the password
// hash is worked out for an unknown address too. The quickest of a few tries of each is
// compared, with a wide margin (the hash takes tens of milliseconds, a bare lookup next to
// nothing).
TEST(DevServer, SignInTakesAsLongForAnUnknownAddress) {
    DevServer server({u"--user"_s, u"a@penvale.example:pa"_s});
    Peer peer(server.url());
    // The shortest of three tries drops delays that come from a busy machine and not from the
    // server.
    const auto quickest = [&](const std::string& email) {
        double best = 1e9;
        for (int i = 0; i < 3; i++) {
            const auto start = std::chrono::steady_clock::now();
            // A wrong password for either address must yield no token, so both timings measure a
            // refusal.
            EXPECT_TRUE(peer.signIn(email, "wrong").empty());
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    const double wrongPassword = quickest("a@penvale.example");
    const double unknown = quickest("nobody@penvale.example");
    // If the known address takes 60 ms, the unknown one must take more than 20 ms. Just this
    // direction is checked; a slower answer for the unknown address passes.
    EXPECT_GT(unknown, wrongPassword / 3) << unknown << " s against " << wrongPassword << " s";
}

TEST(DevServer, StateFileKeepsSessionsAndDrivesButNoPassword) {
    QTemporaryDir dir;
    const QString state = dir.filePath(u"state.json"_s);
    std::string token;
    {
        // The inner block ends the first server before its state file is read and before a second
        // one opens it.
        DevServer server({u"--user"_s, u"a@penvale.example:secret-words"_s, u"--state"_s, state});
        Peer peer(server.url());
        token = peer.signIn("a@penvale.example", "secret-words");
        ASSERT_EQ(peer.registerDrive(driveId, uploadKey), 200);
    }
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_FALSE(saved.contains("secret-words"));
    EXPECT_FALSE(saved.contains(QByteArray::fromStdString(token))) << "sessions are kept hashed";
    // Neither the group nor others may read the file.
    EXPECT_EQ(QFile::permissions(state) & (QFile::ReadGroup | QFile::ReadOther), 0);

    // Started without --user, so the account, its session and its drive can come just from the
    // state file.
    DevServer again({u"--state"_s, state});
    Peer peer(again.url());
    // The old token is put in by hand: the session must outlive the restart without a new sign-in.
    peer.bearer = {{"Authorization", "Bearer " + token}};
    const auto me = peer.http.Get("/api/v1/me", peer.bearer);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200);
    // Another account would get 409 here, so 200 shows that the drive still has the same owner.
    EXPECT_EQ(peer.registerDrive(driveId, uploadKey), 200);
    // The password still works although its text is not in the file.
    EXPECT_FALSE(peer.signIn("a@penvale.example", "secret-words").empty());
}

// The metadata of one release. The size matches the five-byte archive written by the test, but the
// hash and signature are filler, so the test relies on the server passing them on without checking
// them against the archive.
QByteArray release(const char* platform, const char* channel, const char* version) {
    return QJsonDocument(QJsonObject{{u"platform"_s, QLatin1StringView(platform)},
                                     {u"channel"_s, QLatin1StringView(channel)},
                                     {u"version"_s, QLatin1StringView(version)},
                                     {u"filename"_s,
                                      u"PenvaleFlasher-%1.zip"_s.arg(QLatin1StringView(version))},
                                     {u"size"_s, 5},
                                     {u"sha256"_s, QString(64, u'c')},
                                     {u"signature"_s, QString(128, u'd')},
                                     {u"mandatory"_s, false}})
        .toJson();
}

TEST(DevServer, OffersTheNewestReleaseOfThePlatformAndChannel) {
    QTemporaryDir releases;
    // Compared as text, 1.9.5 would beat 1.10.0. The macOS and beta releases have higher numbers
    // than both, so a missing platform or channel filter would show up as a wrong offer.
    writeFile(releases.filePath(u"a.json"_s), release("linux", "stable", "1.10.0"));
    writeFile(releases.filePath(u"b.json"_s), release("linux", "stable", "1.9.5"));
    writeFile(releases.filePath(u"c.json"_s), release("macos", "stable", "9.0.0"));
    writeFile(releases.filePath(u"d.json"_s), release("linux", "beta", "3.0.0"));
    writeFile(releases.filePath(u"PenvaleFlasher-1.10.0.zip"_s), "12345");
    writeFile(releases.filePath(u"secret.txt"_s), "not a release");
    DevServer server({u"--releases"_s, releases.path()});
    httplib::Client http(server.url().toStdString());

    const auto offer = http.Get("/api/v1/update/check?platform=linux&channel=stable&version=1.2");
    ASSERT_TRUE(offer);
    EXPECT_EQ(member(offer, "version"), "1.10.0");
    const std::string url = member(offer, "url");
    EXPECT_EQ(url, server.url().toStdString() + "/releases/PenvaleFlasher-1.10.0.zip");

    // 1.10 counts as equal to 1.10.0, so there is nothing newer and the answer is an empty object.
    const auto current =
        http.Get("/api/v1/update/check?platform=linux&channel=stable&version=1.10");
    ASSERT_TRUE(current);
    EXPECT_EQ(current->body, "{}");
    // The channel and version are missing.
    const auto incomplete = http.Get("/api/v1/update/check?platform=linux");
    ASSERT_TRUE(incomplete);
    EXPECT_EQ(incomplete->status, 400);

    // Cuts the server address off the front of the offered link, because the client already has
    // the host and needs the path alone.
    const auto archive = http.Get(url.substr(server.url().size()).c_str());
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->status, 200);
    EXPECT_EQ(archive->body, "12345");
    // None of these may be served: a file that is no release, the metadata itself, an encoded
    // "../x" that points out of the folder, and an archive that b.json names but that does not
    // exist.
    for (const char* path : {"/releases/secret.txt", "/releases/a.json", "/releases/..%2Fx",
                             "/releases/PenvaleFlasher-1.9.5.zip"}) {
        const auto refused = http.Get(path);
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->status, 404) << path;
    }
}

} // namespace
