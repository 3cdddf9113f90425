// The update check against canned answers of a loopback server, and against pv-devserver.
#include "UpdateFixture.h"

#include "CannedServer.h"
#include "DevServer.h"
#include "update/Updater.h"

#include <QJsonDocument>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// Every malformed offer ends in this one text, which does not say which rule refused it; each case
// below therefore has to be wrong in one respect only.
const QString nonsense =
    u"The update server's answer did not make sense, so nothing was downloaded."_s;
// This and the signature below have the right length and digits but belong to no real file. The
// check accepts them, because comparing them with the bytes is left to the download.
const QString sha = QString(64, u'a');
const QString sig = QString(128, u'b');

// Runs the check as version 1.2 against one canned server, which each test gives the answer it
// needs; the versions in the cases are to be read against 1.2.
class CheckTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        version.set("1.2");
    }

    // The check's outcome for this answer body (status 200).
    UpdateCheck checkWith(const std::string& body, int status = 200) {
        // A new answer replaces the earlier one for the same path, so a loop can go through its
        // cases with a single server.
        server.answer("GET", "/api/v1/update/check", {status, body});
        return await(Updater::check(settings, network));
    }

    // A complete offer with some members replaced; a null value removes the member.
    std::string offer(const QJsonObject& changes = {}) {
        QJsonObject o{{u"version"_s, u"1.3.0"_s},
                      {u"notes"_s, u"Fixes."_s},
                      {u"url"_s, u"https://releases.example/p.zip"_s},
                      {u"filename"_s, u"p.zip"_s},
                      {u"size"_s, 1234},
                      {u"sha256"_s, sha},
                      {u"signature"_s, sig},
                      {u"mandatory"_s, false}};
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                o.remove(it.key());
            else
                o[it.key()] = it.value();
        }
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    }
    // Without a value the null removes the member: offer("url") is a complete offer that lacks
    // only its address.
    std::string offer(const char* member, QJsonValue value = QJsonValue::Null) {
        return offer(QJsonObject{{QLatin1StringView(member), value}});
    }

    // Being a member of the derived class, it is made after the base's PV_SERVER guard and
    // destroyed before it, so the two settings are undone in the reverse order.
    CannedServer server;
};

TEST_F(CheckTest, NothingOnOfferIsUpToDateAndRecordsTheCheck) {
    // Three kinds of answer mean up to date: no usable version (missing, blank or not a string),
    // the running version, and an older one. 1.2.0 equals 1.2 because a missing part counts as
    // zero, and a version is trimmed before it is compared.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty object", "{}"},
        {"version of spaces", R"({"version":"   "})"},
        {"version not a string", R"({"version":2})"},
        {"equal", offer("version", u"1.2"_s)},
        {"equal with a zero patch", offer("version", u"1.2.0"_s)},
        {"older", offer("version", u"1.1.9"_s)},
        {"equal after trimming", offer("version", u" 1.2\n"_s)},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a time recorded by the case before cannot satisfy the
        // assertion below.
        settings.setUpdateLastChecked(std::nullopt);
        const UpdateCheck result = checkWith(c.body);
        EXPECT_TRUE(result.isUpToDate())
            << c.name << (result.failure() ? result.failure()->toStdString() : "");
        ASSERT_TRUE(settings.updateLastChecked()) << c.name;
        // Time passes between the check and this line, so a record up to five seconds old is
        // accepted.
        EXPECT_LE(settings.updateLastChecked()->secsTo(QDateTime::currentDateTime()), 5) << c.name;
    }
}

TEST_F(CheckTest, AnOfferIsReadWithItsDefaults) {
    const UpdateCheck full = checkWith(offer("version", u" 1.3.0 \n"_s));
    ASSERT_NE(full.info(), nullptr);
    EXPECT_EQ(*full.info(),
              (UpdateInfo{u"1.3.0"_s, u"Fixes."_s, u"https://releases.example/p.zip"_s, u"p.zip"_s,
                          1234, sha, sig, false}));
    EXPECT_TRUE(settings.updateLastChecked());

    // Without a filename the offer is still good; the name is then made from the version.
    const UpdateCheck bare = checkWith(offer("filename"));
    ASSERT_NE(bare.info(), nullptr);
    EXPECT_EQ(bare.info()->filename, u"PenvaleFlasher-1.3.0.zip"_s);

    // Hex in capitals is accepted and turned to lower case, so later comparisons need to know one
    // form only.
    const UpdateCheck upper =
        checkWith(offer({{u"sha256"_s, sha.toUpper()}, {u"signature"_s, sig.toUpper()}}));
    ASSERT_NE(upper.info(), nullptr);
    EXPECT_EQ(upper.info()->sha256, sha);
    EXPECT_EQ(upper.info()->signature, sig);

    // A fractional size is cut, not rounded: 99.9 becomes 99.
    const UpdateCheck fractional = checkWith(offer("size", 99.9));
    ASSERT_NE(fractional.info(), nullptr);
    EXPECT_EQ(fractional.info()->size, 99);

    // The number 1 counts as true here, so a server that writes flags as numbers can still mark an
    // update mandatory.
    for (QJsonValue urgent : {QJsonValue(true), QJsonValue(1)}) {
        const UpdateCheck mandatory = checkWith(offer("mandatory", urgent));
        ASSERT_NE(mandatory.info(), nullptr);
        EXPECT_TRUE(mandatory.info()->mandatory);
    }
}

TEST_F(CheckTest, AnOfferThatDoesNotHoldTogetherIsRefusedWithoutRecording) {
    const QString base = server.url();
    // The lengths sit right beside the limits: 127 and 129 around a signature's 128, 63 below a
    // fingerprint's 64, and a version of 2 + 63 = 65 characters where 64 is the most. The last
    // body is valid JSON offering 1.0, which would read as up to date, so only its length of more
    // than 70 KiB can refuse it.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"signature of 127", offer("signature", QString(127, u'b'))},
        {"signature of 129", offer("signature", QString(129, u'b'))},
        {"fingerprint of 63", offer("sha256", QString(63, u'a'))},
        {"size 0", offer("size", 0)},
        {"size as a string", offer("size", u"1234"_s)},
        {"negative size", offer("size", -5)},
        {"plain http elsewhere", offer("url", u"http://releases.example/p.zip"_s)},
        {"base address as a mere prefix", offer("url", base + u"1/p.zip"_s)},
        {"base address as a host prefix", offer("url", base + u".example/p.zip"_s)},
        {"no url", offer("url")},
        {"version with a slash", offer("version", u"2.0/../../x"_s)},
        {"version with a backslash", offer("version", u"3.0\\x"_s)},
        {"version with a line feed", offer("version", u"3.0\nbeta"_s)},
        {"version of 65 characters", offer("version", u"3."_s + QString(63, u'1'))},
        {"version with a direction override", offer("version", u"3.0\u202e1"_s)},
        {"version with a direction isolate", offer("version", u"3.0\u20661"_s)},
        {"version with markup", offer("version", u"3.0<b>"_s)},
        {"version with an ampersand", offer("version", u"3.0&amp;"_s)},
        {"not JSON", "<html>busy</html>"},
        {"an array", "[1,2]"},
        {"too long", R"({"version":"1.0","pad":")" + std::string(70 * 1024, 'x') + "\"}"},
    };
    for (const Case& c : cases) {
        settings.setUpdateLastChecked(std::nullopt);
        const UpdateCheck result = checkWith(c.body);
        // Must be an ASSERT, as the next line dereferences the pointer.
        ASSERT_NE(result.failure(), nullptr) << c.name;
        EXPECT_EQ(*result.failure(), nonsense) << c.name;
        // An answer that made no sense is not a completed check, so the time stays unset even
        // though the server was reached.
        EXPECT_FALSE(settings.updateLastChecked()) << c.name;
    }
}

TEST_F(CheckTest, TheRequestAsksForThisBuild) {
    channel.set("beta");
    checkWith("{}");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The whole query is compared, so an additional parameter fails this test just as a missing
    // one does.
    EXPECT_EQ(requests[0].query,
              (std::multimap<std::string, std::string>{
                  {"platform", "linux"}, {"channel", "beta"}, {"version", "1.2"}}));
}

TEST_F(CheckTest, PlainHttpOnTheBaseAddressIsAccepted) {
    // The counterpart of the refused plain http address above: on the update server's own address
    // the same scheme is allowed.
    const UpdateCheck result = checkWith(offer("url", server.url() + u"/releases/p.zip"_s));
    ASSERT_NE(result.info(), nullptr);
}

TEST_F(CheckTest, ServerAndTransportFailuresKeepTheLastCheck) {
    // Three days back, so that a time wrongly recorded during this test could not pass for it.
    const QDateTime earlier = QDateTime::currentDateTime().addDays(-3);
    settings.setUpdateLastChecked(earlier);

    // The status decides and its number is put into the text; the message in the server's body is
    // not shown.
    const UpdateCheck missing = checkWith(R"({"message":"no"})", 404);
    ASSERT_NE(missing.failure(), nullptr);
    EXPECT_EQ(*missing.failure(),
              u"The update server answered with an error (404). Try again later."_s);

    // Takes the place of the canned server's address for the rest of the test; the canned server
    // keeps running but is no longer asked.
    const EnvironmentGuard closed("PV_SERVER", closedLoopbackUrl().toUtf8());
    const UpdateCheck unreachable = await(Updater::check(settings, network));
    ASSERT_NE(unreachable.failure(), nullptr);
    EXPECT_EQ(
        *unreachable.failure(),
        u"Could not reach the update server. That is usually the connection, not this app."_s);

    // An address that is not http is treated as a server that cannot be reached and gives the same
    // text; the file system is not read as an answer.
    closed.set("file:///etc");
    const UpdateCheck local = await(Updater::check(settings, network));
    ASSERT_NE(local.failure(), nullptr);
    EXPECT_EQ(*local.failure(), *unreachable.failure());

    ASSERT_TRUE(settings.updateLastChecked());
    // Compared in whole seconds, so the test does not depend on the store keeping milliseconds.
    EXPECT_EQ(settings.updateLastChecked()->toSecsSinceEpoch(), earlier.toSecsSinceEpoch());
}

TEST_F(CheckTest, TheHttpClientIsMadeOnlyWhenThereIsAServerToAsk) {
    int made = 0;
    // The client is handed over as a function, which the check calls when it needs the network;
    // the counter shows whether it did.
    const Http::Client counted([&]() -> QNetworkAccessManager& {
        made++;
        return network;
    });
    for (const char* noServer : {"", "file:///etc"}) {
        // Lives for one round of the loop, so the canned server's address is back in place for the
        // check that follows.
        const EnvironmentGuard none("PV_SERVER", noServer);
        EXPECT_NE(await(Updater::check(settings, counted)).failure(), nullptr) << noServer;
    }
    EXPECT_EQ(made, 0);
    server.answer("GET", "/api/v1/update/check", {200, "{}"});
    EXPECT_TRUE(await(Updater::check(settings, counted)).isUpToDate());
    EXPECT_EQ(made, 1);
}

// Does without the fixture, so it clears both variables itself; the values compiled in must show
// through when nothing is set.
TEST(CheckValues, VersionChannelAndPlatform) {
    const EnvironmentGuard version("PV_VERSION", std::nullopt);
    const EnvironmentGuard channel("PV_UPDATE_CHANNEL", std::nullopt);
    EXPECT_EQ(Updater::currentVersion(), QStringLiteral(PV_APP_VERSION));
    EXPECT_EQ(Updater::channel(), u"stable"_s);
    version.set("");
    channel.set("");
    EXPECT_EQ(Updater::currentVersion(), QStringLiteral(PV_APP_VERSION));
    EXPECT_EQ(Updater::channel(), u"stable"_s);
    version.set("7.1");
    channel.set("beta");
    EXPECT_EQ(Updater::currentVersion(), u"7.1"_s);
    EXPECT_EQ(Updater::channel(), u"beta"_s);
    EXPECT_EQ(Updater::platform(), u"linux"_s);
}

// pv-devserver chooses by the three query items, so an answer proves what was asked.
TEST_F(UpdateTest, TheQueryNamesPlatformChannelAndVersion) {
    // Writes one release description for pv-devserver. It has no url member; the server makes the
    // address from the filename, as the expectation on the url below shows.
    const auto release = [&](const char* platform, const char* channel, const char* version) {
        const QJsonObject json{{u"platform"_s, QLatin1StringView(platform)},
                               {u"channel"_s, QLatin1StringView(channel)},
                               {u"version"_s, QLatin1StringView(version)},
                               {u"filename"_s, u"p.zip"_s},
                               {u"size"_s, 10},
                               {u"sha256"_s, sha},
                               {u"signature"_s, sig}};
        writeFile(path(u"releases/%1-%2-%3.json"_s.arg(QLatin1StringView(platform),
                                                       QLatin1StringView(channel),
                                                       QLatin1StringView(version))),
                  QJsonDocument(json).toJson());
    };
    release("linux", "stable", "2.0.0");
    // The highest version of all, but for another platform: if the platform were left out of the
    // query or ignored, 9.0.0 would be offered instead of 2.0.0. The beta release does the same
    // for the channel.
    release("macos", "stable", "9.0.0");
    release("linux", "beta", "3.0.0");
    DevServer server({u"--releases"_s, path(u"releases"_s)});
    version.set("1.0.0");

    const UpdateCheck stable = await(Updater::check(settings, network));
    ASSERT_NE(stable.info(), nullptr);
    EXPECT_EQ(stable.info()->version, u"2.0.0"_s);
    EXPECT_EQ(stable.info()->url, server.url() + u"/releases/p.zip"_s);

    channel.set("beta");
    const UpdateCheck beta = await(Updater::check(settings, network));
    ASSERT_NE(beta.info(), nullptr);
    EXPECT_EQ(beta.info()->version, u"3.0.0"_s);

    // The channel is still beta, so the server is asked about 3.0.0 again; 3.0 equals it, and
    // nothing newer is left to offer.
    version.set("3.0");
    EXPECT_TRUE(await(Updater::check(settings, network)).isUpToDate());
}

} // namespace
