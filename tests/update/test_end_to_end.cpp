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

using namespace Qt::StringLiterals;

namespace {

class EndToEnd : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        for (const QString& name : {u"team"_s, u"update"_s})
            ASSERT_EQ(pvRelease({u"keygen"_s, path(name)}), 0);
        publicKey.set(readFile(path(u"update.pub"_s)).trimmed());
        version.set("1.0.0");

        // Version 2's program records how it was started.
        const QByteArray recorder =
            "#!/bin/sh\necho \"$@\" > '" + path(u"started.txt"_s).toUtf8() + "'\n";
        const QString v2 =
            makeBundle(path(u"build2"_s), u"v2"_s, u"PenvaleFlasher.app"_s, recorder);
        ASSERT_EQ(pvRelease({u"sign-bundle"_s, v2, path(u"team"_s)}), 0);
        ASSERT_EQ(pvRelease({u"make"_s, v2, path(u"update"_s), path(u"releases"_s), u"--version"_s,
                             u"2.0.0"_s, u"--notes"_s, u"Version two."_s}),
                  0);
    }

    // Version 1: program as its bin/PenvaleFlasher with the modules beside it, signed by the
    // same team.
    QString installVersion1(const QString& program) {
        const QString bundle = path(u"apps/PenvaleFlasher.app"_s);
        QDir().mkpath(bundle + u"/bin"_s);
        QDir().mkpath(bundle + u"/resources"_s);
        EXPECT_TRUE(QFile::copy(program, bundle + u"/bin/PenvaleFlasher"_s));
        const QDir folder = QFileInfo(program).dir();
        for (const QString& module : folder.entryList({u"penvale-flasher-*.so"_s}, QDir::Files))
            EXPECT_TRUE(QFile::copy(folder.filePath(module), bundle + u"/bin/"_s + module));
        writeFile(bundle + u"/resources/marker"_s, "v1");
        EXPECT_EQ(pvRelease({u"sign-bundle"_s, bundle, path(u"team"_s)}), 0);
        return bundle;
    }
};

TEST_F(EndToEnd, FetchVerifiesTheReleaseOfPvRelease) {
    const QString bundle = installVersion1(QStringLiteral(PV_APP));
    DevServer server({u"--releases"_s, path(u"releases"_s)});
    QString out;
    EXPECT_EQ(runTool(bundle + u"/bin/PenvaleFlasher"_s, {u"--fetch-update"_s}, &out), 0);
    EXPECT_TRUE(out.contains(u"\nupdate available: 2.0.0\n"_s)) << out.toStdString();
    EXPECT_TRUE(out.endsWith(u"verified: "_s + Updater::archivePath(u"2.0.0"_s) +
                             u"\nsize, SHA-256 and Ed25519 signature all passed.\n"_s))
        << out.toStdString();
}

TEST_F(EndToEnd, TheSettingsModelReplacesTheBundleAndStartsVersion2) {
    const QString bundle = installVersion1(QStringLiteral(PV_UPDATE_DRIVER));
    DevServer server({u"--releases"_s, path(u"releases"_s)});
    QString out;
    EXPECT_EQ(runTool(bundle + u"/bin/PenvaleFlasher"_s, {}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(u"Replacing the app and restarting..."_s)) << out.toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path(u"started.txt"_s)); }, 10000));
    EXPECT_EQ(readFile(path(u"started.txt"_s)), "--updated 2.0.0\n");
    EXPECT_EQ(readFile(bundle + u"/resources/marker"_s), "v2");
    EXPECT_EQ(
        QDir(path(u"apps"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{u"PenvaleFlasher.app"_s});
    EXPECT_FALSE(QFile::exists(Updater::archivePath(u"2.0.0"_s)));
}

} // namespace
