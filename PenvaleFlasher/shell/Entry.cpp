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

// Without a window yet, a plain start says what this program is and leaves.
int printVersion(int, char*[], const Decision&) {
    std::printf("PenvaleFlasher %s\n", PV_APP_VERSION);
    return 0;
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

const Handlers& handlers() {
    // Each mode joins this table when its handler exists.
    static const Handlers table = {
        {Mode::backupRun, backupRun},
        {Mode::backupCheck, backupCheck},
        {Mode::updateCommand, updateCommand},
        {Mode::windowed, printVersion},
    };
    return table;
}

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 0; i < argc; i++) args << QString::fromLocal8Bit(argv[i]);
    const Decision decision = decide(args, handlers());
    return handlers().at(decision.mode)(argc, argv, decision);
}

} // namespace Entry
