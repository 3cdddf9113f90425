// "--help" and "--version" through the real executable: what a person typing them sees.
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// status stays -1 when the program fails to start, outlasts the wait or crashes, so a test that
// expects 0 fails in each of these cases.
struct Finished {
    int status = -1;
    QString out;
    QString err;
};

Finished run(const QStringList& arguments) {
    QProcess process;
    // No mode may reach the window or a server from here, whatever the machine has.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PV_SERVER", "");
    environment.insert("PV_VOLUMES", "");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PV_APP), arguments);
    // Ends the child's standard input at once, so a mode that reads from it sees the end of input
    // instead of waiting.
    process.closeWriteChannel();
    // False after 30 seconds or when the program never started; the caller then gets status -1 and
    // two empty texts.
    if (!process.waitForFinished(30000)) return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(Options, VersionPrintsNameAndVersion) {
    // The option wins whether it comes first or last: after "--verify" it still prints just the
    // version and exits with 0.
    for (const QStringList& args : {QStringList{"--version"}, QStringList{"--version", "--help"},
                                    QStringList{"--verify", "--version"}}) {
        const Finished r = run(args);
        EXPECT_EQ(r.status, 0) << args.join(' ').toStdString();
        // The whole output is compared, so an extra line or a missing newline fails.
        EXPECT_EQ(r.out, QStringLiteral("PenvaleFlasher " PV_APP_VERSION "\n"));
        EXPECT_EQ(r.err, QString());
    }
}

TEST(Options, HelpNamesEveryModeAndVariable) {
    const Finished r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, QString());
    EXPECT_TRUE(r.out.startsWith("Usage: PenvaleFlasher")) << r.out.toStdString();
    const char* expected[] = {
        "--shot DIR", "--drive PATH", "--backup-run VOLUME DEST", "--verify",
        "--backup-check FOLDER", "--check-update", "--fetch-update", "--help", "--version",
        "mac-install", "mac-settings", "PV_SERVER", "PV_VOLUMES", "PV_UPDATE_CHANNEL",
        "PV_VERSION", "PV_UPDATE_PUBKEY", "PV_RESOURCES", "PV_ELEVATE", "PV_DISKUTIL",
    };
    for (const char* word : expected) EXPECT_TRUE(r.out.contains(word)) << word;
    // The text after the last newline is an empty string, which passes; a line of exactly 80
    // characters still fits.
    for (const QString& line : r.out.split('\n')) EXPECT_LE(line.size(), 80) << line.toStdString();
}

TEST(Options, HelpDoesNotTakeAModesOperand) {
    // "--backup-check --help" checks a folder named "--help"; it does not print the help.
    const Finished r = run({"--backup-check", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("folder:  --help\n")) << r.out.toStdString();
}
