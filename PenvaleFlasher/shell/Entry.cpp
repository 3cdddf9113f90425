/*
 * Turns the argument list into one decision and runs the handler registered for that mode, whose
 * result becomes the exit status. The decision depends on the handler table as well as on the
 * arguments, so the same command line can lead to different modes under different tables. The
 * backup handlers first refuse stray words from the raw arguments, before an application object
 * exists, and only then do their work inside a Core event loop.
 */
#include "shell/Entry.h"

#include "backup/HeadlessBackup.h"
#include "common/Translations.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace Entry {

namespace {

bool has(const Handlers& handled, Mode mode) {
    return handled.count(mode) != 0;
}

// Position of the first argument equal to option, or -1. Element 0 is the program path.
qsizetype position(const QStringList& args, const QString& option) {
    for (qsizetype i = 1; i < args.size(); i++)
        if (args[i] == option) return i;
    return -1;
}

bool present(const QStringList& args, const QString& option) {
    return position(args, option) > 0;
}

// Text said before any application object exists, in the system's language.
QString early(const char* source, int n = -1) {
    // Only the text holding %n passes a count; the others leave n at -1.
    return Translations::early("Entry", source, n);
}

void say(std::FILE* to, const QString& text) {
    // The temporary byte array lives until the call returns, so the pointer stays valid. Unlike
    // printf, fputs does not read a percent sign in the text as a format.
    std::fputs(text.toUtf8().constData(), to);
}

// A windowed start where no window can be shown: say so, and what can run instead, and fail, so
// that a scheduled command with a forgotten operand never looks like a success.
int noWindow(int, char*[], const Decision&) {
    say(stderr,
        early(QT_TRANSLATE_NOOP(
            "Entry", "PenvaleFlasher: no display is available, so the window cannot open.\n")) +
            early(modesText));
    return 2;
}

int printVersion(int, char*[], const Decision&) {
    std::printf("PenvaleFlasher %s\n", PV_APP_VERSION);
    return 0;
}

// The macro only marks the text for extraction; the lookup happens in printHelp. The English text
// is itself the lookup key, so after an edit here the translations no longer match until they are
// updated too.
constexpr const char* helpText = QT_TRANSLATE_NOOP("Entry", R"(Usage: PenvaleFlasher [MODE]

Without a mode, PenvaleFlasher opens its window.

Modes:
  --shot DIR [--drive PATH] [SHOT...]
      Render the six tabs to DIR/SHOT.png and exit. --drive shows the drive at
      PATH; naming shots (mac-install, mac-stats, mac-history, mac-backup,
      mac-account, mac-settings) renders only those.
  --backup-run VOLUME DEST [--verify]
      Back the drive at VOLUME up into DEST/Penvale/NAME and exit; --verify
      re-reads every copy. Exit status 1 when something failed or stayed
      unverified.
  --backup-check FOLDER
      Report on a backup destination and exit.
  --backup-restore FOLDER VOLUME
      Put the backup in FOLDER (a DEST/Penvale/NAME folder) back onto the drive
      at VOLUME and exit; nothing on the drive is replaced. Exit status 1 when a
      file could not be put back.
  --check-update
      Ask the update server for a newer release and exit.
  --fetch-update
      Also download and verify it.
  --help
      Print this help and exit.
  --version
      Print the name and version and exit.

Environment:
  PV_SERVER          base address of the account and update server; set but
                     empty means no server
  PV_VOLUMES         colon-separated folders that replace the mounted volumes
                     in which drives are looked for; set but empty means none
  PV_UPDATE_CHANNEL  the release channel of the update check (default stable)
  PV_VERSION         the version reported to the update check
  PV_UPDATE_PUBKEY   the Ed25519 key (64 hex digits) releases are checked with
  PV_RESOURCES       the folder holding pv-writer and images/
  PV_ELEVATE         a program used in place of pkexec to start the writer
                     with administrator rights (PV_ELEVATE TOOL IMAGE DEVICE)
  PV_DISKUTIL        a disk utility whose property lists replace lsblk's answer
)");

int printHelp(int, char*[], const Decision&) {
    say(stdout, early(helpText));
    return 0;
}

// A headless mode: body runs once inside the event loop of a Core application, and its status
// is the process's.
int headless(int argc, char* argv[], const std::function<int()>& body) {
    QCoreApplication app(argc, argv);
    Translations::install();
    // Stays a failure unless body runs to its end and sets it.
    int status = 1;
    // Queued rather than called directly, because exit has no effect on a loop that has not
    // started. The captures by reference hold, since exec keeps this frame alive until the loop
    // ends.
    QTimer::singleShot(0, &app, [&] {
        status = body();
        std::fflush(stdout);
        app.exit(status);
    });
    app.exec();
    return status;
}

// An argument that is neither an option nor one of the mode's operands: a mistyped command, which
// must not run as if it were right. Says so with the usage, for exit status 2.
bool extraOperand(int argc, char* argv[], const char* option, int operands) {
    int skip = 0;
    // With two operands, "--backup-run /a /b --verify c" passes over /a and /b as operands and
    // --verify for its dash, then refuses c. An operand may itself begin with a dash, since
    // skipped words are not looked at. An empty word outside the operands is refused like c.
    for (int i = 1; i < argc; i++) {
        if (skip > 0) {
            skip--;
        } else if (std::strcmp(argv[i], option) == 0) {
            skip = operands;
        } else if (argv[i][0] != '-') {
            const QString refusal =
                operands == 1
                    ? early(QT_TRANSLATE_NOOP("Entry", "PenvaleFlasher: %1 takes 1 operand; "
                                                       "\"%2\" is one too many.\n"))
                    : early(QT_TRANSLATE_N_NOOP("Entry", "PenvaleFlasher: %1 takes %n operands; "
                                                         "\"%2\" is one too many.\n"),
                            operands);
            // The two-argument form of arg fills both places in one pass, so a "%1" or "%2" inside
            // the mistyped word is printed as it is.
            say(stderr, refusal.arg(QString::fromLatin1(option), QString::fromLocal8Bit(argv[i])) +
                            early(modesText));
            return true;
        }
    }
    return false;
}

int backupRun(int argc, char* argv[], const Decision& d) {
    // Checked before headless, so a refused command never creates the application or starts a
    // backup.
    if (extraOperand(argc, argv, "--backup-run", 2)) return 2;
    return headless(argc, argv, [&] {
        return HeadlessBackup::run(d.operands.value(0), d.operands.value(1), d.verify);
    });
}

int backupCheck(int argc, char* argv[], const Decision& d) {
    if (extraOperand(argc, argv, "--backup-check", 1)) return 2;
    return headless(argc, argv, [&] { return HeadlessBackup::check(d.operands.value(0)); });
}

int backupRestore(int argc, char* argv[], const Decision& d) {
    if (extraOperand(argc, argv, "--backup-restore", 2)) return 2;
    return headless(argc, argv, [&] {
        return HeadlessBackup::restore(d.operands.value(0), d.operands.value(1));
    });
}

} // namespace

// Modes are tried in a fixed order, whatever their order on the command line: with both --shot and
// a complete --backup-run present, the shots win if they have a handler.
Decision decide(const QStringList& args, const Handlers& handled) {
    if (has(handled, Mode::shots) && present(args, u"--shot"_s)) return {Mode::shots};

    const qsizetype run = position(args, u"--backup-run"_s);
    // Both operands must exist. For the program, --backup-run and one folder, run is 1 and the
    // size 3, so 3 < 3 fails and the later modes are tried, ending at the window if none matches.
    // A second folder makes the size 4 and the test passes.
    if (has(handled, Mode::backupRun) && run > 0 && run + 2 < args.size())
        return {Mode::backupRun, {args[run + 1], args[run + 2]}, present(args, u"--verify"_s)};

    const qsizetype check = position(args, u"--backup-check"_s);
    if (has(handled, Mode::backupCheck) && check > 0 && check + 1 < args.size())
        return {Mode::backupCheck, {args[check + 1]}};

    const qsizetype restore = position(args, u"--backup-restore"_s);
    if (has(handled, Mode::backupRestore) && restore > 0 && restore + 2 < args.size())
        return {Mode::backupRestore, {args[restore + 1], args[restore + 2]}};

    if (has(handled, Mode::updateCommand) &&
        (present(args, u"--check-update"_s) || present(args, u"--fetch-update"_s)))
        return {Mode::updateCommand};

    // A mode without a handler gets -1, the same as an option not given, so the comparison below
    // needs no separate check for it.
    const qsizetype help = has(handled, Mode::help) ? position(args, u"--help"_s) : -1;
    const qsizetype version = has(handled, Mode::version) ? position(args, u"--version"_s) : -1;
    // With --version at 1 and --help at 2, this test fails and the next line picks the version;
    // the other way round, help is returned here.
    if (help > 0 && (version < 0 || help < version)) return {Mode::help};
    if (version > 0) return {Mode::version};

    return {Mode::windowed};
}

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace scope would be private to this file.
const char* const modesText = QT_TRANSLATE_NOOP(
    "Entry", "Modes that need no display:\n"
             "  --backup-run VOLUME FOLDER [--verify]   copy new writing from a drive into FOLDER\n"
             "  --backup-check FOLDER                   report on a backup folder\n"
             "  --backup-restore FOLDER VOLUME          put a backup back onto a drive\n"
             "  --check-update | --fetch-update         look for an update, or fetch it\n"
             "  --shot FOLDER [--drive PATH] [NAME...]  render the tabs to PNG files\n"
             "PenvaleFlasher --help tells more.\n");

bool displayAvailable() {
    // A variable set to nothing counts as unset. A platform named in QT_QPA_PLATFORM is enough by
    // itself, even one that draws on no screen, such as offscreen.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return false;
}

Handlers headlessHandlers() {
    // The shots and the update command are absent here, so decide passes over their options until
    // the caller adds handlers for them. The windowed entry may be overwritten when a display
    // exists.
    return {
        {Mode::backupRun, backupRun},         {Mode::backupCheck, backupCheck},
        {Mode::backupRestore, backupRestore}, {Mode::help, printHelp},
        {Mode::version, printVersion},        {Mode::windowed, noWindow},
    };
}

int main(int argc, char* argv[], const Handlers& handled) {
    QStringList args;
    for (int i = 0; i < argc; i++) args << QString::fromLocal8Bit(argv[i]);
    const Decision decision = decide(args, handled);
    // at throws for a mode that is not in the table. The other modes are returned only after a
    // check that they have a handler, but windowed is returned without one, so each table passed
    // in must hold it.
    return handled.at(decision.mode)(argc, argv, decision);
}

} // namespace Entry
