// The executable as a person or a documentation pipeline runs it, with no display at all: the
// screenshot mode's output, files and exit statuses, and the windowed start that cannot open.
#include "QtPrinters.h"
#include "TestDrive.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct AppRun {
    int status = -1;
    QString out, err;
};

// The executable in a world of its own: no display, no server, settings and caches in a scratch
// home, no drives but the folders named in volumes, and any extra variables.
AppRun runApp(const QStringList& arguments, const QString& home, const QString& volumes = {},
              const QList<std::pair<QString, QString>>& extra = {},
              const QString& program = QStringLiteral(PV_EXECUTABLE)) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
    env.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
    const QString runtime = home + u"/runtime"_s;
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    env.insert(u"PV_VOLUMES"_s, volumes);
    env.insert(u"PV_SERVER"_s, QString());
    for (const auto& [name, value] : extra) env.insert(name, value);
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(program, arguments);
    app.waitForFinished(60000);
    return {app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1,
            QString::fromUtf8(app.readAllStandardOutput()),
            QString::fromUtf8(app.readAllStandardError())};
}

class Executable : public ::testing::Test {
protected:
    QString folder(const QString& name) const { return home.filePath(name); }
    QTemporaryDir home;
};

// Every entry below root, with what makes it what it is: a folder's mode, a file's mode and
// bytes, a link's target.
QMap<QString, QByteArray> treeOf(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        QByteArray what = QByteArray::number(int(entry.permissions()), 16);
        if (entry.isSymLink()) {
            what += " link " + entry.symLinkTarget().toUtf8();
        } else if (entry.isDir()) {
            what += " folder";
        } else {
            QFile file(entry.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(entry.filePath());
            what += " file " + file.readAll();
        }
        tree.insert(entry.filePath().mid(root.size()), what);
    }
    return tree;
}

// The entries that differ between two trees: "+" added, "-" gone, "~" changed.
QStringList changes(const QMap<QString, QByteArray>& before,
                    const QMap<QString, QByteArray>& after) {
    QStringList changed;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            changed << u"- "_s + it.key();
        else if (after[it.key()] != it.value())
            changed << u"~ "_s + it.key();
    }
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key())) changed << u"+ "_s + it.key();
    return changed;
}

const QStringList allShots = {u"mac-install"_s, u"mac-stats"_s,   u"mac-history"_s,
                              u"mac-backup"_s,  u"mac-account"_s, u"mac-settings"_s};

} // namespace

TEST_F(Executable, ShotWithoutAFolderPrintsTheUsage) {
    const AppRun run = runApp({u"--shot"_s}, home.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, u"usage: --shot <dir> [--drive <path>]\n"_s);
    EXPECT_EQ(run.out, QString());
}

TEST_F(Executable, ShotsOfADriveInAFolderMadeWithItsParents) {
    TestDrive drive;
    drive.makeSample({u"--seed"_s, u"3"_s});
    const QString out = folder(u"deep/er/shots"_s);
    const AppRun run = runApp({u"--shot"_s, out, u"--drive"_s, drive.root()}, home.path());
    ASSERT_EQ(run.status, 0) << qPrintable(run.err);

    for (const QString& name : allShots) {
        const QImage picture(out + u'/' + name + u".png"_s);
        ASSERT_FALSE(picture.isNull()) << qPrintable(name);
        // The 580 × 560 content, its title bar above and the outline around, at scale 1.
        EXPECT_EQ(picture.size(), QSize(582, 591)) << qPrintable(name);
        EXPECT_TRUE(run.out.contains(
            u"captured "_s + name + u" ("_s +
            QString::number(QFileInfo(out + u'/' + name + u".png"_s).size()) + u" bytes)\n"_s))
            << qPrintable(run.out);
    }
    EXPECT_TRUE(run.out.endsWith(u"\n\n6 image(s) written to "_s + out + u'\n'))
        << qPrintable(run.out);
}

TEST_F(Executable, NamedShotsRestrictTheOutputAndAFolderThatIsNoDriveStillRenders) {
    const QString notADrive = folder(u"plain"_s);
    QDir().mkpath(notADrive);
    const AppRun run = runApp({u"mac-settings"_s, u"--shot"_s, folder(u"shots"_s), u"--drive"_s,
                               notADrive, u"mac-stats"_s},
                              home.path());
    EXPECT_EQ(run.status, 0) << qPrintable(run.err);
    EXPECT_EQ(QDir(folder(u"shots"_s)).entryList(QDir::Files),
              (QStringList{u"mac-settings.png"_s, u"mac-stats.png"_s}));
    EXPECT_TRUE(run.out.endsWith(u"2 image(s) written to "_s + folder(u"shots"_s) + u'\n'));
}

TEST_F(Executable, ShotsLeaveTheDriveAsItWas) {
    // Pointed at with --drive, or found among the mounted volumes: nothing is set up or written
    // on a folder that is no drive, a drive not set up yet, or a set-up one.
    struct Case {
        const char* what;
        QStringList sample; // pv-sample-drive's options; none: a plain folder
        bool pointed;
    };
    const Case cases[] = {
        {"a plain folder", {}, true},
        {"a freshly flashed stick", {u"--fresh"_s}, true},
        {"a drive not set up yet", {u"--seed"_s, u"2"_s, u"--unprovisioned"_s}, true},
        {"a set-up drive", {u"--seed"_s, u"2"_s}, true},
        {"a mounted drive not set up yet", {u"--seed"_s, u"2"_s, u"--unprovisioned"_s}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDrive drive;
        if (c.sample.isEmpty())
            drive.write(u"notes.txt"_s, "a plain folder\n");
        else
            drive.makeSample(c.sample);
        const QMap<QString, QByteArray> before = treeOf(drive.root());
        const QStringList shots = {u"--shot"_s, folder(u"shots"_s), u"mac-stats"_s,
                                   u"mac-history"_s, u"mac-backup"_s};
        const AppRun run =
            c.pointed ? runApp(shots + QStringList{u"--drive"_s, drive.root()}, home.path())
                      : runApp(shots, home.path(), drive.root());
        EXPECT_EQ(run.status, 0) << qPrintable(run.err);
        EXPECT_TRUE(run.out.endsWith(u"3 image(s) written to "_s + folder(u"shots"_s) + u'\n'));
        EXPECT_EQ(changes(before, treeOf(drive.root())), QStringList());
    }
}

TEST_F(Executable, AnUnwritableFolderFailsEveryShotAndTheRun) {
    // A folder below a plain file can be neither made nor written, even by root.
    QFile blocker(folder(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString out = folder(u"file/shots"_s);
    const AppRun run = runApp({u"--shot"_s, out, u"mac-install"_s, u"mac-account"_s}, home.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.count(u"FAILED to write "_s), 2) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(u"FAILED to write mac-install: "_s));
    EXPECT_TRUE(run.out.endsWith(u"0 image(s) written to "_s + out + u'\n'));
}

TEST_F(Executable, WithoutADisplayTheWindowedStartSaysSoAndFails) {
    // Also what a scheduled backup with a forgotten operand comes to.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{u"--backup-run"_s, folder(u"x"_s)},
          QStringList{u"--nonsense"_s}}) {
        const AppRun run = runApp(arguments, home.path());
        EXPECT_EQ(run.status, 2) << qPrintable(arguments.join(u' '));
        EXPECT_TRUE(run.err.contains(u"no display is available"_s)) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(u"--backup-run VOLUME FOLDER"_s)) << qPrintable(run.err);
    }
}

// The headless modes speak the language the system asks for, as Qt reads LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG; one who puts English first reads English.
TEST_F(Executable, SpeaksTheSystemsLanguage) {
    const QString folderThere = folder(u"nowhere"_s);
    struct Case {
        QList<std::pair<QString, QString>> environment;
        QStringList arguments;
        QString said;
    } cases[] = {
        {{{u"LANGUAGE"_s, u"de"_s}}, {u"--help"_s}, u"Aufruf: PenvaleFlasher [BETRIEBSART]"_s},
        {{{u"LANGUAGE"_s, u"de"_s}}, {}, u"Es ist keine Anzeige verfügbar"_s},
        {{{u"LANGUAGE"_s, u"de_AT:en"_s}},
         {u"--backup-check"_s, folderThere},
         u"Warnung: Hier gibt es noch keinen Ordner; eine Sicherung legt ihn an."_s},
        {{{u"LANGUAGE"_s, QString()}, {u"LC_ALL"_s, QString()}, {u"LANG"_s, u"de_DE.UTF-8"_s}},
         {u"--backup-check"_s, folderThere},
         u"Dienst:  (keiner, oder sein Programm läuft nicht)"_s},
        {{{u"LANGUAGE"_s, u"en_GB:de"_s}}, {u"--help"_s}, u"Usage: PenvaleFlasher [MODE]"_s},
    };
    for (const Case& c : cases) {
        const AppRun run = runApp(c.arguments, home.path(), {}, c.environment);
        EXPECT_TRUE((run.out + run.err).contains(c.said))
            << qPrintable(c.environment.first().second + u": "_s + run.out + run.err);
    }
}

// The screenshot mode draws the tabs in the system's language: German pictures are not the
// English ones, and are drawn at the same size.
TEST_F(Executable, ShotsAreDrawnInTheSystemsLanguage) {
    QList<QImage> pictures;
    for (const QString& language : {u"en"_s, u"de"_s}) {
        const QString out = folder(language);
        const AppRun run = runApp({u"--shot"_s, out, u"mac-settings"_s}, home.path(), {},
                                  {{u"LANGUAGE"_s, language}});
        ASSERT_EQ(run.status, 0) << qPrintable(run.err);
        pictures.append(QImage(out + u"/mac-settings.png"_s));
        ASSERT_FALSE(pictures.last().isNull());
    }
    EXPECT_EQ(pictures[0].size(), pictures[1].size());
    EXPECT_NE(pictures[0], pictures[1]);
}

TEST_F(Executable, VersionPrintsNameAndVersion) {
    for (const QStringList& arguments :
         {QStringList{u"--version"_s}, QStringList{u"--version"_s, u"--help"_s},
          QStringList{u"--verify"_s, u"--version"_s}}) {
        const AppRun run = runApp(arguments, home.path());
        EXPECT_EQ(run.status, 0) << qPrintable(arguments.join(u' '));
        EXPECT_EQ(run.out, QStringLiteral("PenvaleFlasher " PV_APP_VERSION "\n"));
        EXPECT_EQ(run.err, QString());
    }
}

TEST_F(Executable, HelpNamesEveryModeAndVariable) {
    const AppRun run = runApp({u"--help"_s}, home.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, QString());
    EXPECT_TRUE(run.out.startsWith(u"Usage: PenvaleFlasher"_s)) << qPrintable(run.out);
    const char* expected[] = {
        "--shot DIR",
        "--drive PATH",
        "--backup-run VOLUME DEST",
        "--verify",
        "--backup-check FOLDER",
        "--check-update",
        "--fetch-update",
        "--help",
        "--version",
        "mac-install",
        "mac-settings",
        "PV_SERVER",
        "PV_VOLUMES",
        "PV_UPDATE_CHANNEL",
        "PV_VERSION",
        "PV_UPDATE_PUBKEY",
        "PV_RESOURCES",
        "PV_ELEVATE",
        "PV_DISKUTIL",
    };
    for (const char* word : expected)
        EXPECT_TRUE(run.out.contains(QLatin1StringView(word))) << word;
    for (const QString& line : run.out.split(u'\n')) EXPECT_LE(line.size(), 80) << qPrintable(line);
}

TEST_F(Executable, HelpDoesNotTakeAModesOperand) {
    // "--backup-check --help" checks a folder named "--help"; "--shot --help" is the screenshot
    // mode's, writing into that folder.
    AppRun run = runApp({u"--backup-check"_s, u"--help"_s}, home.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.startsWith(u"folder:  --help\n"_s)) << qPrintable(run.out);
    run = runApp({u"--shot"_s, folder(u"shots"_s), u"mac-stats"_s, u"--help"_s}, home.path());
    EXPECT_EQ(run.status, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.endsWith(u"1 image(s) written to "_s + folder(u"shots"_s) + u'\n'));
}

TEST_F(Executable, TheHeadlessModesLoadNeitherTheToolkitNorTheNetwork) {
    // What the dynamic loader reports opening, for each start that runs on Qt Core alone.
    for (const QStringList& arguments :
         {QStringList{u"--version"_s}, QStringList{u"--backup-check"_s, home.path()},
          QStringList{}}) {
        const AppRun run = runApp(arguments, home.path(), {}, {{u"LD_DEBUG"_s, u"files"_s}});
        EXPECT_TRUE(run.err.contains(u"file=libQt6Core.so"_s)) << qPrintable(run.err);
        for (const QString& library :
             {u"libQt6Gui"_s, u"libQt6Widgets"_s, u"libQt6Network"_s, u"libQt6DBus"_s,
              u"penvale-flasher-desktop"_s, u"penvale-flasher-update"_s, u"libcrypto"_s})
            EXPECT_FALSE(run.err.contains(library))
                << qPrintable(arguments.join(u' ')) << " loads " << qPrintable(library);
    }
    // libcrypto comes when something is hashed.
    TestDrive drive;
    drive.makeSample({u"--seed"_s, u"3"_s});
    const AppRun backup = runApp({u"--backup-run"_s, drive.root(), folder(u"backups"_s)},
                                 home.path(), {}, {{u"LD_DEBUG"_s, u"files"_s}});
    EXPECT_EQ(backup.status, 0) << qPrintable(backup.out);
    EXPECT_TRUE(backup.err.contains(u"file=libcrypto.so.3"_s));
}

TEST_F(Executable, TheScreensLoadTheNetworkOnlyWhenSomethingIsSent) {
#if defined(__SANITIZE_ADDRESS__)
    // Unoptimised and with the dynamic type checks, a sanitizer build (never shipped) names the
    // network's types from the window's own code, so its module needs Qt Network from the start.
    GTEST_SKIP() << "a sanitizer build links the network into the window's module";
#endif
    // The screenshot mode draws every tab from the window's module; it sends nothing, so neither
    // Qt Network, the keyring nor the update module that carries them is loaded.
    const AppRun run =
        runApp({u"--shot"_s, folder(u"shots"_s)}, home.path(), {}, {{u"LD_DEBUG"_s, u"files"_s}});
    EXPECT_EQ(run.status, 0) << qPrintable(run.out);
    EXPECT_TRUE(run.err.contains(u"penvale-flasher-desktop.so"_s)) << qPrintable(run.err);
    for (const QString& library :
         {u"libQt6Network"_s, u"libqt6keychain"_s, u"penvale-flasher-update.so"_s})
        EXPECT_FALSE(run.err.contains(library)) << "loads " << qPrintable(library);
}

TEST_F(Executable, AProgramWithoutItsModulesSaysWhichIsMissingAndStillRunsTheHeadlessModes) {
    const QString alone = folder(u"bin/PenvaleFlasher"_s);
    QDir().mkpath(folder(u"bin"_s));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PV_EXECUTABLE), alone));
    // Without even the entry module, nothing runs.
    const AppRun bare = runApp({u"--version"_s}, home.path(), {}, {}, alone);
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.err,
              u"PenvaleFlasher: penvale-flasher-entry.so is missing from this installation.\n"_s);
    EXPECT_TRUE(bare.out.isEmpty());

    const QString entry =
        QFileInfo(QStringLiteral(PV_EXECUTABLE)).dir().filePath(u"penvale-flasher-entry.so"_s);
    ASSERT_TRUE(QFile::copy(entry, folder(u"bin/penvale-flasher-entry.so"_s)));
    const AppRun shot = runApp({u"--shot"_s, folder(u"shots"_s)}, home.path(), {}, {}, alone);
    EXPECT_EQ(shot.status, 1);
    EXPECT_EQ(shot.err,
              u"PenvaleFlasher: penvale-flasher-desktop.so is missing from this installation.\n"_s);
    const AppRun update = runApp({u"--check-update"_s}, home.path(), {}, {}, alone);
    EXPECT_EQ(update.status, 1);
    EXPECT_TRUE(update.err.contains(u"penvale-flasher-update.so is missing"_s))
        << qPrintable(update.err);
    const AppRun version = runApp({u"--version"_s}, home.path(), {}, {}, alone);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("PenvaleFlasher " PV_APP_VERSION "\n"));
}
