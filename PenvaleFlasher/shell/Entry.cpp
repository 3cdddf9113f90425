#include "shell/Entry.h"

#include "backup/HeadlessBackup.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace Entry {

namespace {

bool has(const Handlers& handled, Mode mode) { return handled.count(mode) != 0; }

// Position of the first argument equal to option, or -1. Element 0 is the program path.
qsizetype position(const QStringList& args, const QString& option) {
    for (qsizetype i = 1; i < args.size(); i++)
        if (args[i] == option) return i;
    return -1;
}

bool present(const QStringList& args, const QString& option) { return position(args, option) > 0; }

// A windowed start where no window can be shown: say so, and what can run instead, and fail, so
// that a scheduled command with a forgotten operand never looks like a success.
int noWindow(int, char*[], const Decision&) {
    std::fprintf(stderr, "PenvaleFlasher: no display is available, so the window cannot open.\n%s",
                 modesText);
    return 2;
}

// A headless mode: body runs once inside the event loop of a Core application, and its status
// is the process's.
int headless(int argc, char* argv[], const std::function<int()>& body) {
    QCoreApplication app(argc, argv);
    int status = 1;
    QTimer::singleShot(0, &app, [&] {
        status = body();
        std::fflush(stdout);
        app.exit(status);
    });
    app.exec();
    return status;
}

int backupRun(int argc, char* argv[], const Decision& d) {
    return headless(argc, argv, [&] {
        return HeadlessBackup::run(d.operands.value(0), d.operands.value(1), d.verify);
    });
}

int backupCheck(int argc, char* argv[], const Decision& d) {
    return headless(argc, argv, [&] { return HeadlessBackup::check(d.operands.value(0)); });
}

int updateCommand(int argc, char* argv[], const Decision&) {
    QCoreApplication app(argc, argv);
    return Updater::runCommandLine(present(app.arguments(), u"--fetch-update"_s));
}

} // namespace

Decision decide(const QStringList& args, const Handlers& handled) {
    if (has(handled, Mode::shots) && present(args, u"--shot"_s)) return {Mode::shots};

    const qsizetype run = position(args, u"--backup-run"_s);
    if (has(handled, Mode::backupRun) && run > 0 && run + 2 < args.size())
        return {Mode::backupRun, {args[run + 1], args[run + 2]}, present(args, "--verify")};

    const qsizetype check = position(args, u"--backup-check"_s);
    if (has(handled, Mode::backupCheck) && check > 0 && check + 1 < args.size())
        return {Mode::backupCheck, {args[check + 1]}};

    if (has(handled, Mode::updateCommand) &&
        (present(args, u"--check-update"_s) ||
         present(args, u"--fetch-update"_s)))
        return {Mode::updateCommand};

    return {Mode::windowed};
}

const char* const modesText =
    "Modes that need no display:\n"
    "  --backup-run VOLUME FOLDER [--verify]   copy new writing from a drive into FOLDER\n"
    "  --backup-check FOLDER                   report on a backup folder\n"
    "  --check-update | --fetch-update         look for an update, or fetch and verify it\n"
    "  --shot FOLDER [--drive PATH] [NAME...]  render the tabs to PNG files\n";

Handlers headlessHandlers() {
    return {
        {Mode::backupRun, backupRun},
        {Mode::backupCheck, backupCheck},
        {Mode::updateCommand, updateCommand},
        {Mode::windowed, noWindow},
    };
}

int main(int argc, char* argv[], const Handlers& handled) {
    QStringList args;
    for (int i = 0; i < argc; i++) args << QString::fromLocal8Bit(argv[i]);
    const Decision decision = decide(args, handled);
    return handled.at(decision.mode)(argc, argv, decision);
}

} // namespace Entry
