// "--check-update" and "--fetch-update" through the real executable.
#include "UpdateFixture.h"

#include "CannedServer.h"
#include "update/Updater.h"

#include <QJsonDocument>
#include <QProcess>

namespace {

struct AppRun {
    int status = -1;
    QString out, err;
};

AppRun runApp(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(PV_APP), arguments);
    AppRun run;
    if (!process.waitForFinished(60000)) return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class CommandTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        version.set("1.0.0");
        publicKey.set(key.publicHex().toUtf8());
        archive = QByteArray(1 << 20, 'a');
        info = releaseInfo("2.0.0", archive, server.url() + "/r/p.zip", key);
        server.answer("GET", "/r/p.zip", {200, archive.toStdString(), "application/zip"});
    }

    void offer(const UpdateInfo& i, bool mandatory = false, const QString& notes = {}) {
        const QJsonObject json{{"version", i.version},     {"url", i.url},
                               {"size", qint64(i.size)},   {"sha256", i.sha256},
                               {"signature", i.signature}, {"notes", notes},
                               {"mandatory", mandatory}};
        server.answer("GET", "/api/v1/update/check",
                      {200, QJsonDocument(json).toJson().toStdString()});
    }

    QString header() const {
        return "platform: linux\nchannel:  stable\nversion:  1.0.0\nserver:   " + server.url() +
               "\nkey:      " + key.publicHex().left(16) + "...\n";
    }

    UpdateKey key;
    CannedServer server;
    QByteArray archive;
    UpdateInfo info;
};

TEST_F(CommandTest, UpToDate) {
    server.answer("GET", "/api/v1/update/check", {200, "{}"});
    const AppRun run = runApp({"--check-update"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, header() + "\nup to date\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CommandTest, APlaceholderKeyIsSaidAndAFailedCheckPrintsNothingMore) {
    publicKey.set(std::nullopt);
    server.answer("GET", "/api/v1/update/check", {503, "{}"});
    const AppRun run = runApp({"--check-update"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              QString(header()).replace(key.publicHex().left(16) + "...",
                                        "0000000000000000...  (PLACEHOLDER, nothing will verify)"));
    EXPECT_EQ(run.err, "The update server answered with an error (503). Try again later.\n");

    // A real key with one mistyped digit is no key either.
    publicKey.set(("x" + key.publicHex().mid(1)).toUtf8());
    EXPECT_TRUE(runApp({"--check-update"}).out.contains("...  (PLACEHOLDER, nothing will verify)"));
}

TEST_F(CommandTest, AnOfferIsPrintedAndOnlyFetchedWhenAsked) {
    offer(info, true, "Line one.\nLine two.");
    const AppRun run = runApp({"--check-update"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, header() + "\nupdate available: 2.0.0  (mandatory)\nurl:      " + info.url +
                           "\nsize:     1048576 bytes\nsha256:   " + info.sha256 +
                           "\n\nLine one.\nLine two.\n");
    EXPECT_EQ(server.requestsFor("/r/p.zip"), 0u);
}

TEST_F(CommandTest, FetchPrintsEachTenthOnceThenTheVerdict) {
    offer(info);
    const AppRun run = runApp({"--fetch-update", "--check-update"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QString offerLines = "\nupdate available: 2.0.0\nurl:      " + info.url +
                               "\nsize:     1048576 bytes\nsha256:   " + info.sha256 +
                               "\n\nfetching and verifying...\n";
    ASSERT_TRUE(run.out.startsWith(header() + offerLines)) << run.out.toStdString();
    const QStringList rest = run.out.mid(header().size() + offerLines.size()).split('\n');
    QList<int> percents;
    for (const QString& line : rest)
        if (line.startsWith("  ") && line.endsWith("%")) percents << line.mid(2).chopped(1).toInt();
    EXPECT_EQ(percents, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_TRUE(run.out.endsWith("verified: " + Updater::archivePath("2.0.0") +
                                 "\nsize, SHA-256 and Ed25519 signature all passed.\n"))
        << run.out.toStdString();
    EXPECT_EQ(readFile(Updater::archivePath("2.0.0")), archive);
    EXPECT_EQ(run.err, "") << "nothing else, no warning of Qt's at exit either";
}

TEST_F(CommandTest, ARefusedFetchSaysWhy) {
    UpdateInfo forged = info;
    forged.signature = UpdateKey().sign("stable", "2.0.0", info.sha256, info.size);
    offer(forged);
    const AppRun run = runApp({"--fetch-update"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith("REFUSED: That download is not the release it claims to be"))
        << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(Updater::archivePath("2.0.0")));
}

} // namespace

// A copy dpkg lists among the package's files: the offer is printed, and a fetch leaves it to
// the system's software updates without downloading anything.
TEST_F(CommandTest, ACopyOfThePackageManagerFetchesNothing) {
    QTemporaryDir admin;
    QDir(admin.path()).mkpath("info");
    writeFile(admin.filePath("info/penvale-flasher.list"),
              "/.\n/usr\n" + QFileInfo(PV_APP).canonicalFilePath().toUtf8() + "\n");
    EnvironmentGuard dpkg{"DPKG_ADMINDIR", QFile::encodeName(admin.path())};
    offer(info);
    const AppRun run = runApp({"--fetch-update"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith(
        "\nVersion 2.0.0 is available. Your system's software updates will bring it.\n"))
        << run.out.toStdString();
    EXPECT_EQ(server.requestsFor("/r/p.zip"), 0u);
    EXPECT_FALSE(QFile::exists(Updater::archivePath("2.0.0")));
}
