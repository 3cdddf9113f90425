// The whole road on this machine: a bundle of version 1, pv-devserver offering version 2 made
// by pv-release, the headless fetch, and the settings model's update replacing the bundle and
// starting version 2.
#include "UpdateFixture.h"

#include "DevServer.h"
#include "update/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

class EndToEnd : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        for (const char* name : {"team", "update"}) ASSERT_EQ(pvRelease({"keygen", path(name)}), 0);
        publicKey.set(readFile(path("update.pub")).trimmed());
        version.set("1.0.0");

        // Version 2's program records how it was started.
        const QByteArray recorder =
            "#!/bin/sh\necho \"$@\" > '" + path("started.txt").toUtf8() + "'\n";
        const QString v2 = makeBundle(path("build2"), "v2", "PenvaleFlasher.app", recorder);
        ASSERT_EQ(pvRelease({"sign-bundle", v2, path("team")}), 0);
        ASSERT_EQ(pvRelease({"make", v2, path("update"), path("releases"), "--version", "2.0.0",
                             "--notes", "Version two."}),
                  0);
    }

    // Version 1: program as its bin/PenvaleFlasher with the modules beside it, signed by the
    // same team.
    QString installVersion1(const QString& program) {
        const QString bundle = path("apps/PenvaleFlasher.app");
        QDir().mkpath(bundle + "/bin");
        QDir().mkpath(bundle + "/resources");
        EXPECT_TRUE(QFile::copy(program, bundle + "/bin/PenvaleFlasher"));
        const QDir folder = QFileInfo(program).dir();
        for (const QString& module : folder.entryList({"penvale-flasher-*.so"}, QDir::Files))
            EXPECT_TRUE(QFile::copy(folder.filePath(module), bundle + "/bin/" + module));
        writeFile(bundle + "/resources/marker", "v1");
        EXPECT_EQ(pvRelease({"sign-bundle", bundle, path("team")}), 0);
        return bundle;
    }
};

TEST_F(EndToEnd, FetchVerifiesTheReleaseOfPvRelease) {
    const QString bundle = installVersion1(QStringLiteral(PV_APP));
    DevServer server({"--releases", path("releases")});
    QString out;
    EXPECT_EQ(runTool(bundle + "/bin/PenvaleFlasher", {"--fetch-update"}, &out), 0);
    EXPECT_TRUE(out.contains("\nupdate available: 2.0.0\n")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("verified: " + Updater::archivePath("2.0.0") +
                             "\nsize, SHA-256 and Ed25519 signature all passed.\n"))
        << out.toStdString();
}

TEST_F(EndToEnd, TheSettingsModelReplacesTheBundleAndStartsVersion2) {
    const QString bundle = installVersion1(QStringLiteral(PV_UPDATE_DRIVER));
    DevServer server({"--releases", path("releases")});
    QString out;
    EXPECT_EQ(runTool(bundle + "/bin/PenvaleFlasher", {}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Replacing the app and restarting...")) << out.toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path("started.txt")); }, 10000));
    EXPECT_EQ(readFile(path("started.txt")), "--updated 2.0.0\n");
    EXPECT_EQ(readFile(bundle + "/resources/marker"), "v2");
    EXPECT_EQ(QDir(path("apps")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"PenvaleFlasher.app"});
    EXPECT_FALSE(QFile::exists(Updater::archivePath("2.0.0")));
}

} // namespace
