// Downloading and verifying a release from a loopback server.
#include "UpdateFixture.h"

#include "CannedServer.h"
#include "update/Updater.h"

#include <QFile>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <variant>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// These texts are compared whole, so a change of wording in the updater has to be repeated here.
const QString unfinished = u"The download did not finish, and what had arrived was deleted."_s;
const QString wrongSize =
    u"The download was not the size it was supposed to be, so it was deleted."_s;
const QString notGenuine =
    u"That download is not the release it claims to be: its fingerprint or its signature did not "
    u"match. It has been deleted and nothing was installed. If this keeps happening, download the "
    u"app again from the website."_s;
const QString noKey =
    u"This build has no update signing key stamped into it, so a download cannot be checked and "
    u"will not be run. Get a release build."_s;

// Answers every request with the headers of body and its first half, then either falls silent
// or goes on a byte at a time, slowly enough that the rest never arrives within a test.
class SlowServer {
public:
    SlowServer(QByteArray body, bool trickle)
        : body_(std::move(body))
        , trickle_(trickle) {
        // There is no thread here: connections are answered by the test's own event loop, so this
        // server works only while the test is waiting in await.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { answer(); });
        // No port is given, so the system picks a free one, and url() can name it only after this
        // call.
        server_.listen(QHostAddress::LocalHost);
    }

    QString url() const { return u"http://127.0.0.1:%1"_s.arg(server_.serverPort()); }

private:
    void answer() {
        QTcpSocket* socket = server_.nextPendingConnection();
        const qsizetype half = body_.size() / 2;
        // The length announced is that of the whole body while only half is sent, so the client
        // keeps waiting for the rest.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                      QByteArray::number(body_.size()) + "\r\n\r\n" + body_.left(half));
        if (!trickle_) return;
        // The timer belongs to the socket and ends with it, so no tick can write to a connection
        // that is gone.
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket,
                         [socket, timer, this, sent = half]() mutable {
                             if (sent < body_.size())
                                 socket->write(body_.mid(sent++, 1));
                             else
                                 timer->stop();
                         });
        // The fixture's archive has 204816 bytes, which leaves 102408 to send; at one every 20 ms
        // that takes about 34 minutes, while each gap stays far below the silence limit.
        timer->start(std::chrono::milliseconds(20));
    }

    QByteArray body_;
    bool trickle_;
    // Declared last and so destroyed first, together with its sockets and their timers, whose
    // ticks read body_.
    QTcpServer server_;
};

// Each test starts from a release that would verify and spoils one thing. Nothing is served until
// serve() is called, so the order of the two does not matter to the release itself.
class DownloadTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        // Not a real zip: the download judges size, fingerprint and signature and does not open
        // the archive.
        archive = QByteArray("PK fake archive ") + QByteArray(200 * 1024, 'z');
        publicKey.set(key.publicHex().toUtf8());
        info = releaseInfo(u"2.0.0"_s, archive, server.url() + u"/r/p.zip"_s, key);
    }

    void serve(const QByteArray& bytes, int status = 200) {
        server.answer("GET", "/r/p.zip", {status, bytes.toStdString(), "application/zip"});
    }

    // The failure's text, or "verified" and the archive's path checked.
    QString outcome(const UpdateInfo& offered, Updater::DownloadLimits limits = {}) {
        const Updater::Progress progress = [this](double f) {
            QMutexLocker lock(&mutex);
            // The list grows over all calls in one test, so a test that judges the reports of each
            // case clears it first.
            fractions.push_back(f);
        };
        const Updater::Downloaded got = await(Updater::download(offered, progress, limits));
        if (const auto* failure = std::get_if<UpdateFailure>(&got)) return failure->message;
        // The path returned is checked here for every successful download, so the tests need to
        // compare only the short word.
        EXPECT_EQ(std::get<QString>(got), Updater::archivePath(offered.version));
        return u"verified"_s;
    }

    bool exists(const QString& file) const { return QFile::exists(file); }

    UpdateKey key;
    CannedServer server;
    QByteArray archive;
    UpdateInfo info;
    QMutex mutex;
    std::vector<double> fractions;
};

TEST_F(DownloadTest, AGenuineReleaseIsKeptUnderItsVersion) {
    serve(archive);
    EXPECT_EQ(outcome(info), u"verified"_s);
    EXPECT_EQ(Updater::archivePath(u"2.0.0"_s),
              path(u"cache/PenvaleFlasher/PenvaleUpdate/PenvaleFlasher-2.0.0.zip"_s));
    EXPECT_EQ(readFile(Updater::archivePath(u"2.0.0"_s)), archive);
    // The part file holds the bytes while they arrive; once verified they are found under the
    // archive's name only.
    EXPECT_FALSE(exists(Updater::partPath(u"2.0.0"_s)));
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
    const QFileInfo folder(Updater::updateFolder());
    // Masks out the six rights of group and others; none may be left, since the folder has to be
    // closed to everyone but its owner.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther | QFile::ExeGroup),
              QFile::Permissions());
}

TEST_F(DownloadTest, AnUpperCaseKeyVerifiesToo) {
    publicKey.set(key.publicHex().toUpper().toUtf8());
    serve(archive);
    EXPECT_EQ(outcome(info), u"verified"_s);
}

TEST_F(DownloadTest, WithoutAKeyNothingIsAskedAndStaleFilesGo) {
    // Put there before the first attempt, so a download refused for want of a key must still have
    // cleared away both files.
    writeFile(Updater::archivePath(u"2.0.0"_s), "stale");
    writeFile(Updater::partPath(u"2.0.0"_s), "stale");
    serve(archive);
    // Empty falls back to the built-in placeholder of zeros, a point of small order; so are
    // the others, with which a signature can be forged for any message.
    for (const char* placeholder :
         {"", "0000000000000000000000000000000000000000000000000000000000000000",
          "0100000000000000000000000000000000000000000000000000000000000000",
          "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
          "ECFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "abcd"}) {
        // The last entry fails by its length: four hex digits make 2 bytes, where a key has 32.
        publicKey.set(placeholder);
        EXPECT_EQ(outcome(info), noKey) << placeholder;
    }
    // The key is looked at before the network, so not one of these attempts reached the server.
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_FALSE(exists(Updater::archivePath(u"2.0.0"_s)));
    EXPECT_FALSE(exists(Updater::partPath(u"2.0.0"_s)));
}

TEST_F(DownloadTest, ServerErrorsLeaveNothing) {
    for (int status : {404, 500}) {
        // The error page has the wrong size as well, yet the outcome is the unfinished download:
        // the status is judged before the size.
        serve("<html>error</html>", status);
        EXPECT_EQ(outcome(info), unfinished) << status;
        EXPECT_FALSE(exists(Updater::partPath(u"2.0.0"_s)));
        EXPECT_FALSE(exists(Updater::archivePath(u"2.0.0"_s)));
    }
    const EnvironmentGuard noServer("PV_SERVER", QByteArray());
    UpdateInfo unreachable = info;
    // https is needed here, because plain http away from the base address would be refused as
    // nonsense before any connection was tried.
    unreachable.url = QString(info.url).replace(server.url(), u"https://127.0.0.1:1"_s);
    EXPECT_EQ(outcome(unreachable), unfinished);
}

TEST_F(DownloadTest, ATransferThatRunsOutOfTimeIsDeleted) {
    using namespace std::chrono_literals;
    EXPECT_EQ(Updater::DownloadLimits{}.wholeTransfer, 1800s);
    EXPECT_EQ(Updater::DownloadLimits{}.silence, 60s);
    // Each case has one limit short and the other out of reach, so only the short one can end
    // the transfer.
    struct Case {
        const char* name;
        bool trickle;
        // The values stand in the order whole transfer, then silence: {1h, 300ms} can end only by
        // silence, {600ms, 1h} only by the total time.
        Updater::DownloadLimits limits;
    } cases[] = {
        {"silence after half the body", false, {1h, 300ms}},
        {"the whole transfer while data still arrives", true, {600ms, 1h}},
    };
    for (const Case& c : cases) {
        SlowServer slow(archive, c.trickle);
        // Without this the slow server's address would be plain http off the base address and be
        // refused at once, before any limit could run out.
        const EnvironmentGuard base("PV_SERVER", slow.url().toUtf8()); // plain http is fine there
        UpdateInfo offered = info;
        offered.url = slow.url() + u"/r/p.zip"_s;
        bool partKept = false; // the part file held what had arrived while it arrived
        fractions.clear();
        const Updater::Progress progress = [&](double f) {
            // The file is looked at from inside the callback because it is gone by the time the
            // download returns. One sighting is enough, so a later report cannot undo it.
            if (f > 0) partKept = partKept || QFileInfo(Updater::partPath(u"2.0.0"_s)).size() > 0;
        };
        const Updater::Downloaded got = await(Updater::download(offered, progress, c.limits));
        const auto* failure = std::get_if<UpdateFailure>(&got);
        ASSERT_NE(failure, nullptr) << c.name;
        EXPECT_EQ(failure->message, unfinished) << c.name;
        EXPECT_TRUE(partKept) << c.name;
        EXPECT_FALSE(exists(Updater::partPath(u"2.0.0"_s))) << c.name;
        EXPECT_FALSE(exists(Updater::archivePath(u"2.0.0"_s))) << c.name;
    }
}

TEST_F(DownloadTest, TheSizeMustBeExact) {
    // One byte short, one byte over and a whole MiB over: a body that is too long must fail just
    // like one that is cut off.
    for (const QByteArray& served :
         {archive.chopped(1), archive + "x", archive + QByteArray(1 << 20, 'y')}) {
        serve(served);
        fractions.clear();
        EXPECT_EQ(outcome(info), wrongSize) << served.size();
        EXPECT_FALSE(exists(Updater::partPath(u"2.0.0"_s)));
        EXPECT_FALSE(exists(Updater::archivePath(u"2.0.0"_s)));
        // Even with more bytes arriving than the offer announced, the reported fraction stays at
        // 1.0 or below.
        for (double f : fractions) EXPECT_LE(f, 1.0);
    }
}

TEST_F(DownloadTest, FingerprintAndSignatureMustMatch) {
    serve(archive);
    UpdateKey stranger;
    UpdateInfo otherKey = info;
    // The message is right in every field and only the key is wrong; the two after it have the
    // right key and one wrong field each.
    otherKey.signature = stranger.sign(u"stable"_s, u"2.0.0"_s, info.sha256, info.size);
    UpdateInfo otherVersion = info; // signed for another version: the message differs
    otherVersion.signature = key.sign(u"stable"_s, u"2.0.1"_s, info.sha256, info.size);
    UpdateInfo otherChannel = info;
    otherChannel.signature = key.sign(u"beta"_s, u"2.0.0"_s, info.sha256, info.size);
    UpdateInfo notHex = info;
    // The length of a real signature, but g is no hex digit, so it passes a test of length alone.
    notHex.signature = QString(128, u'g');
    UpdateInfo otherHash = info;
    // Here the signature is genuine for the false fingerprint, so only hashing the bytes that
    // arrived can find this one out.
    otherHash.sha256 = sha256Hex("something else");
    otherHash.signature = key.sign(u"stable"_s, u"2.0.0"_s, otherHash.sha256, info.size);
    for (const UpdateInfo& forged : {otherKey, otherVersion, otherChannel, notHex, otherHash}) {
        EXPECT_EQ(outcome(forged), notGenuine) << forged.signature.toStdString();
        EXPECT_FALSE(exists(Updater::partPath(forged.version)));
        EXPECT_FALSE(exists(Updater::archivePath(forged.version)));
    }
    // Channel, version and size that do not fit a message.
    channel.set(QByteArray(200, 'c'));
    EXPECT_EQ(outcome(info), notGenuine);
}

TEST_F(DownloadTest, AnAddressOrVersionThatNamesSomethingElseIsRefused) {
    serve(archive);
    UpdateInfo notUrl = info;
    notUrl.url = u"not a url"_s;
    UpdateInfo file = info;
    file.url = u"file:///etc/passwd"_s;
    UpdateInfo climbing = info;
    // The version becomes part of the file's name, so one that climbs could place the file outside
    // the update folder; it is refused before a path is used.
    climbing.version = u"../../escape"_s;
    for (const UpdateInfo& bad : {notUrl, file, climbing})
        EXPECT_EQ(outcome(bad),
                  u"The update server's answer did not make sense, so nothing was downloaded."_s);
    // All three were refused by looking at the offer alone, without a request.
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(DownloadTest, AStaleArchiveOfTheSameVersionGoesFirst) {
    writeFile(Updater::archivePath(u"2.0.0"_s), "an earlier, unfinished attempt");
    // The new attempt fails, so nothing overwrites the old file; that it is gone afterwards shows
    // it was removed before the transfer and not replaced by it.
    serve("gone", 404);
    EXPECT_EQ(outcome(info), unfinished);
    EXPECT_FALSE(exists(Updater::archivePath(u"2.0.0"_s)));
}

TEST_F(DownloadTest, AnotherUsersFolderIsNotUsed) {
    const QString folder = path(u"cache2/PenvaleFlasher/PenvaleUpdate"_s);
    const QString unusable = u"The download folder "_s + folder +
                             u" cannot be used: it must be a folder of yours that only you can "
                             u"open. Nothing was downloaded."_s;
    // The updater follows the variable at the time of the call, so the folder can still be moved
    // after the fixture has been set up.
    cacheHome.set(QFile::encodeName(path(u"cache2"_s)));
    serve(archive);

    // A link in place of the folder could lead anywhere another user chose; nothing is
    // deleted through it.
    QDir(path(u"cache2/PenvaleFlasher"_s)).mkpath(u"."_s);
    ASSERT_TRUE(QFile::link(path(u"tmp"_s), folder));
    // Bears the very name the updater would clear away as a stale archive, so a deletion that went
    // through the link would hit it.
    writeFile(path(u"tmp/PenvaleFlasher-2.0.0.zip"_s), "someone's file");
    EXPECT_EQ(outcome(info), unusable);
    EXPECT_TRUE(exists(path(u"tmp/PenvaleFlasher-2.0.0.zip"_s)));

    // A folder another user made first, as the shared temporary folder allowed.
    if (geteuid() == 0) {
        // Giving a folder to another user takes root, so this half is skipped otherwise. The
        // remove takes away the link itself and leaves the folder it points to.
        QFile::remove(folder);
        QDir().mkpath(folder);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        EXPECT_EQ(outcome(info), unusable);
        EXPECT_EQ(QFileInfo(folder).ownerId(), 65534u) << "left as it was";
    }
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(DownloadTest, AVersionThatCouldChangeTheSignedMessageIsRefused) {
    serve(archive);
    for (const QString& version :
         {u"2.0.0\nstable"_s, u"2.0.0\r"_s, u"2.0.0"_s + QChar(0x7f), QString(65, u'1')}) {
        // Signed for exactly this version, so signature and fingerprint are in order and only the
        // version's form can cause the refusal. A line feed matters because it separates the
        // fields of the signed message: "2.0.0\nstable" would add a line to it.
        UpdateInfo bad = releaseInfo(version, archive, info.url, key);
        EXPECT_EQ(outcome(bad),
                  u"The update server's answer did not make sense, so nothing was downloaded."_s);
    }
    EXPECT_EQ(server.requests().size(), 0u);
    // The limit from its other side: 64 characters are accepted, one more was refused above.
    EXPECT_EQ(outcome(releaseInfo(QString(64, u'1'), archive, info.url, key)), u"verified"_s);
}

TEST_F(DownloadTest, RedirectsFollowTheRuleOfTheAddress) {
    serve(archive);
    const QString elsewhere = server.url();
    const auto redirectTo = [&](const QString& target) {
        server.answer("GET", "/moved.zip",
                      {302, "", "text/plain", {{"Location", target.toStdString()}}});
    };
    UpdateInfo moved = info;
    moved.url = server.url() + u"/moved.zip"_s;

    // The same server under another name is plain http off the base address.
    QString otherHost = elsewhere;
    otherHost.replace(u"127.0.0.1"_s, u"localhost"_s);
    redirectTo(otherHost + u"/r/p.zip"_s);
    EXPECT_EQ(outcome(moved),
              u"The update server's answer did not make sense, so nothing was downloaded."_s);
    // The target would have served the genuine archive; no request for it means the redirect was
    // judged before it was followed.
    EXPECT_EQ(server.requestsFor("/r/p.zip"), 0u);
    EXPECT_FALSE(exists(Updater::partPath(u"2.0.0"_s)));

    redirectTo(server.url() + u"/r/p.zip"_s);
    // The address is not part of the signed message, so a release that has moved on the same
    // server still verifies.
    EXPECT_EQ(outcome(moved), u"verified"_s);
}

TEST_F(DownloadTest, ProgressArrivesWhileTheBytesDo) {
    // Eight MiB, so that the body does not arrive in one piece and there are reports from before
    // the end. The description has to be made anew, as size and fingerprint have changed.
    archive = QByteArray(8 << 20, 'q');
    info = releaseInfo(u"2.0.0"_s, archive, server.url() + u"/r/p.zip"_s, key);
    serve(archive);
    EXPECT_EQ(outcome(info), u"verified"_s);
    ASSERT_GT(fractions.size(), 2u);
    EXPECT_LT(fractions.front(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST_F(DownloadTest, AnAbsurdSizeIsRefusedWithoutOverflow) {
    serve(archive);
    UpdateInfo huge = info;
    // The largest value the type holds: adding even 1 to it, say for a limit on the bytes to read,
    // would overflow. The signature still covers the true size, so the outcome also shows that the
    // size is judged first.
    huge.size = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(outcome(huge), wrongSize);
    EXPECT_FALSE(exists(Updater::partPath(u"2.0.0"_s)));
}

TEST(HexBytes, AlwaysExactlyCountBytes) {
    // The result has exactly count bytes whatever the text: a long text is cut, a short one filled
    // up with zeros, and a negative count gives nothing. A lone last digit becomes a byte of its
    // own, so abc gives ab 0c. A pair that is not hex becomes 00 and keeps its place, so zz11
    // gives 00 11, and a sign is not taken as part of a number.
    struct Case {
        QString text;
        int count;
        QByteArray bytes;
    } cases[] = {
        {u"00ff7A"_s, 3, QByteArray::fromHex("00ff7a")},
        {u"abcdef"_s, 2, QByteArray::fromHex("abcd")},
        {u"ab"_s, 4, QByteArray::fromHex("ab000000")},
        {u"abc"_s, 2, QByteArray::fromHex("ab0c")},
        {u"zz11"_s, 2, QByteArray::fromHex("0011")},
        {u"+1-f"_s, 2, QByteArray::fromHex("0000")},
        {u""_s, 2, QByteArray(2, '\0')},
        {u"ab"_s, -1, QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Updater::hexBytes(c.text, c.count), c.bytes) << c.text.toStdString();
}

} // namespace
