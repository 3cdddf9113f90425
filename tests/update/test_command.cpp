// "--check-update" and "--fetch-update" through the real executable.
#include "UpdateFixture.h"

#include "CannedServer.h"
#include "update/Updater.h"

#include <QJsonDocument>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// A status of -1 stands for a run that did not end by itself: not started, not finished in time,
// or crashed.
struct AppRun {
    int status = -1;
    QString out, err;
};

// The executable inherits this process's environment, and that is how the fixture's guards reach
// it: the server, the version, the key and the cache folder are all set by variables.
AppRun runApp(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(PV_APP), arguments);
    AppRun run;
    if (!process.waitForFinished(60000)) return run;
    // An exit code means something only after a normal exit; a crash is turned into -1 so that it
    // cannot pass for success.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Plays version 1.0.0 with a real key, while the server holds a correctly signed 2.0.0. The
// archive is served from the start, but no update is on offer until a test sets the check's
// answer, usually through offer().
class CommandTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        version.set("1.0.0");
        publicKey.set(key.publicHex().toUtf8());
        // 1 << 20 is 1048576, the byte count that the expected output spells out; change both
        // together.
        archive = QByteArray(1 << 20, 'a');
        info = releaseInfo(u"2.0.0"_s, archive, server.url() + u"/r/p.zip"_s, key);
        server.answer("GET", "/r/p.zip", {200, archive.toStdString(), "application/zip"});
    }

    void offer(const UpdateInfo& i, bool mandatory = false, const QString& notes = {}) {
        const QJsonObject json{{u"version"_s, i.version},     {u"url"_s, i.url},
                               {u"size"_s, qint64(i.size)},   {u"sha256"_s, i.sha256},
                               {u"signature"_s, i.signature}, {u"notes"_s, notes},
                               {u"mandatory"_s, mandatory}};
        server.answer("GET", "/api/v1/update/check",
                      {200, QJsonDocument(json).toJson().toStdString()});
    }

    // The lines printed before any result. They are made from the fixture's own key and not from
    // the environment, so a test that changes PV_UPDATE_PUBKEY has to replace the key's part.
    QString header() const {
        return u"platform: linux\nchannel:  stable\nversion:  1.0.0\nserver:   "_s + server.url() +
               u"\nkey:      "_s + key.publicHex().left(16) + u"...\n"_s;
    }

    UpdateKey key;
    CannedServer server;
    QByteArray archive;
    UpdateInfo info;
};

TEST_F(CommandTest, UpToDate) {
    server.answer("GET", "/api/v1/update/check", {200, "{}"});
    const AppRun run = runApp({u"--check-update"_s});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, header() + u"\nup to date\n"_s);
    EXPECT_EQ(run.err, u""_s);
}

TEST_F(CommandTest, APlaceholderKeyIsSaidAndAFailedCheckPrintsNothingMore) {
    publicKey.set(std::nullopt);
    server.answer("GET", "/api/v1/update/check", {503, "{}"});
    // The key is needed for a download only, so the check still goes out, and the 503 is what
    // makes the run fail.
    const AppRun run = runApp({u"--check-update"_s});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QString(header()).replace(
                           key.publicHex().left(16) + u"..."_s,
                           u"0000000000000000...  (PLACEHOLDER, nothing will verify)"_s));
    EXPECT_EQ(run.err, u"The update server answered with an error (503). Try again later.\n"_s);

    // A real key with one mistyped digit is no key either.
    publicKey.set((u'x' + key.publicHex().mid(1)).toUtf8());
    EXPECT_TRUE(
        runApp({u"--check-update"_s}).out.contains(u"...  (PLACEHOLDER, nothing will verify)"_s));
}

TEST_F(CommandTest, AnOfferIsPrintedAndOnlyFetchedWhenAsked) {
    offer(info, true, u"Line one.\nLine two."_s);
    const AppRun run = runApp({u"--check-update"_s});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, header() + u"\nupdate available: 2.0.0  (mandatory)\nurl:      "_s +
                           info.url + u"\nsize:     1048576 bytes\nsha256:   "_s + info.sha256 +
                           u"\n\nLine one.\nLine two.\n"_s);
    // Looks at the server's record and not at the output: a check alone must not have asked for
    // the archive.
    EXPECT_EQ(server.requestsFor("/r/p.zip"), 0u);
}

TEST_F(CommandTest, FetchPrintsEachTenthOnceThenTheVerdict) {
    offer(info);
    // With both options given the fetch wins, in whichever order they stand here; the output goes
    // on past the offer.
    const AppRun run = runApp({u"--fetch-update"_s, u"--check-update"_s});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QString offerLines = u"\nupdate available: 2.0.0\nurl:      "_s + info.url +
                               u"\nsize:     1048576 bytes\nsha256:   "_s + info.sha256 +
                               u"\n\nfetching and verifying...\n"_s;
    ASSERT_TRUE(run.out.startsWith(header() + offerLines)) << run.out.toStdString();
    // What follows the known beginning is split into lines, and those of the form "  10%" are
    // picked out: dropping two characters in front and one at the end leaves 10.
    const QStringList rest = run.out.mid(header().size() + offerLines.size()).split(u'\n');
    QList<int> percents;
    for (const QString& line : rest)
        if (line.startsWith(u"  "_s) && line.endsWith(u'%'))
            percents << line.mid(2).chopped(1).toInt();
    // Each tenth appears once and in order, however many pieces the archive arrives in.
    EXPECT_EQ(percents, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_TRUE(run.out.endsWith(u"verified: "_s + Updater::archivePath(u"2.0.0"_s) +
                                 u"\nsize, SHA-256 and Ed25519 signature all passed.\n"_s))
        << run.out.toStdString();
    // The path worked out here is the executable's too, since both processes see the same
    // XDG_CACHE_HOME.
    EXPECT_EQ(readFile(Updater::archivePath(u"2.0.0"_s)), archive);
    EXPECT_EQ(run.err, u""_s) << "nothing else, no warning of Qt's at exit either";
}

TEST_F(CommandTest, ARefusedFetchSaysWhy) {
    UpdateInfo forged = info;
    // A well-formed signature over the right message, made with a key that exists for this line
    // only. Size and fingerprint still fit the archive, so the signature alone can cause the
    // refusal.
    forged.signature = UpdateKey().sign(u"stable"_s, u"2.0.0"_s, info.sha256, info.size);
    offer(forged);
    const AppRun run = runApp({u"--fetch-update"_s});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith(u"REFUSED: That download is not the release it claims to be"_s))
        << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(Updater::archivePath(u"2.0.0"_s)));
}

} // namespace

// A copy dpkg lists among the package's files: the offer is printed, and a fetch leaves it to
// the system's software updates without downloading anything.
TEST_F(CommandTest, ACopyOfThePackageManagerFetchesNothing) {
    QTemporaryDir admin;
    QDir(admin.path()).mkpath(u"info"_s);
    // Laid out like dpkg's own file lists, one path per line. The executable is entered with its
    // links resolved, so the entry names the real file even if PV_APP is reached through a link.
    writeFile(admin.filePath(u"info/penvale-flasher.list"_s),
              "/.\n/usr\n" + QFileInfo(QStringLiteral(PV_APP)).canonicalFilePath().toUtf8() + "\n");
    EnvironmentGuard dpkg{"DPKG_ADMINDIR", QFile::encodeName(admin.path())};
    offer(info);
    const AppRun run = runApp({u"--fetch-update"_s});
    // Leaving the update to the package manager is a proper outcome and not a failure, hence
    // status 0 although nothing was fetched.
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith(
        u"\nVersion 2.0.0 is available. Your system's software updates will bring it.\n"_s))
        << run.out.toStdString();
    EXPECT_EQ(server.requestsFor("/r/p.zip"), 0u);
    EXPECT_FALSE(QFile::exists(Updater::archivePath(u"2.0.0"_s)));
}
