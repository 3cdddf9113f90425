#include "shell/Entry.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;

using Entry::Decision;
using Entry::Handlers;
using Entry::Mode;

namespace {

Handlers every() {
    Handlers all;
    for (Mode m : {Mode::shots, Mode::backupRun, Mode::backupCheck, Mode::updateCommand,
                   Mode::help, Mode::version, Mode::windowed})
        all[m] = [](int, char*[], const Decision&) { return 0; };
    return all;
}

Decision dispatch(QStringList args, const Handlers& handled = every()) {
    args.prepend(u"/opt/PenvaleFlasher"_s);
    return Entry::decide(args, handled);
}

} // namespace

namespace Entry {
void PrintTo(const Decision& d, std::ostream* os) {
    *os << "mode " << int(d.mode) << " [" << d.operands.join(' ').toStdString() << "]"
        << (d.verify ? " verify" : "");
}
} // namespace Entry

TEST(Dispatch, FirstMatchingStepWins) {
    struct Case {
        QStringList args;
        Decision expected;
    };
    const Case cases[] = {
        {{}, {Mode::windowed}},
        {{"--shot"}, {Mode::shots}},
        {{"--backup-run", "/v", "/d", "--shot", "--check-update"}, {Mode::shots}},
        {{"--backup-run", "/v", "/d"}, {Mode::backupRun, {"/v", "/d"}}},
        {{"--backup-run", "/v"}, {Mode::windowed}},
        {{"--backup-run", "--verify", "/d"}, {Mode::backupRun, {"--verify", "/d"}, true}},
        {{"--verify", "--backup-run", "/v", "/d"}, {Mode::backupRun, {"/v", "/d"}, true}},
        {{"--verify"}, {Mode::windowed}},
        {{"--backup-check", "/d", "--backup-run", "/v", "/d2"}, {Mode::backupRun, {"/v", "/d2"}}},
        {{"--backup-check", "/d"}, {Mode::backupCheck, {"/d"}}},
        {{"--backup-check"}, {Mode::windowed}},
        {{"--backup-run", "/v", "--backup-check"}, {Mode::backupRun, {"/v", "--backup-check"}}},
        {{"--backup-run", "/v", "--check-update"}, {Mode::backupRun, {"/v", "--check-update"}}},
        {{"--backup-check", "--check-update"}, {Mode::backupCheck, {"--check-update"}}},
        {{"--backup-run", "/v", "--fetch-update"}, {Mode::backupRun, {"/v", "--fetch-update"}}},
        {{"--check-update", "--backup-run"}, {Mode::updateCommand}},
        {{"--backup-check", "/d", "--check-update"}, {Mode::backupCheck, {"/d"}}},
        {{"--check-update", "--fetch-update"}, {Mode::updateCommand}},
        {{"--fetch-update"}, {Mode::updateCommand}},
        {{"--Shot", "--shot=1", "-shot", "--backup"}, {Mode::windowed}},
        {{"--backup-run", "/a", "/b", "--backup-run", "/c", "/d"}, {Mode::backupRun, {"/a", "/b"}}},
        // "--help" and "--version" only take the window's place; the earlier of them wins.
        {{"--help"}, {Mode::help}},
        {{"--version"}, {Mode::version}},
        {{"--version", "--help"}, {Mode::version}},
        {{"--help", "--version"}, {Mode::help}},
        {{"--help", "--shot"}, {Mode::shots}},
        {{"--version", "--check-update"}, {Mode::updateCommand}},
        {{"--backup-check", "--help"}, {Mode::backupCheck, {"--help"}}},
        {{"--backup-run", "/v", "--version"}, {Mode::backupRun, {"/v", "--version"}}},
        {{"--backup-run", "--help"}, {Mode::help}},
        {{"-h", "--Help", "--help=1", "-v", "--version=1"}, {Mode::windowed}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dispatch(c.args), c.expected) << c.args.join(' ').toStdString();
}

TEST(Dispatch, ProgramPathIsNotAnOption) {
    EXPECT_EQ(Entry::decide({"--shot"}, every()).mode, Mode::windowed);
}

TEST(Dispatch, ModeWithoutHandlerFallsThrough) {
    Handlers some = every();
    some.erase(Mode::shots);
    some.erase(Mode::backupRun);
    EXPECT_EQ(dispatch({"--shot", "--backup-run", "/v", "/d", "--backup-check", "/x"}, some),
              (Decision{Mode::backupCheck, {"/x"}}));
    EXPECT_EQ(dispatch({"--shot", "--backup-run", "/v", "/d"}, some).mode, Mode::windowed);
    some.erase(Mode::help);
    EXPECT_EQ(dispatch({"--help", "--version"}, some).mode, Mode::version);
}

TEST(Dispatch, TheHeadlessTableLeavesTheModulesModesToTheExecutable) {
    // The backup modes, the help, the version and a windowed start without a window; the
    // executable adds the window, the screenshot mode and the update command from its modules.
    std::set<Mode> modes;
    for (const auto& [mode, handler] : Entry::headlessHandlers()) modes.insert(mode);
    EXPECT_EQ(modes, (std::set<Mode>{Mode::backupRun, Mode::backupCheck, Mode::backupRestore,
                                     Mode::help, Mode::version, Mode::windowed}));
    EXPECT_EQ(Entry::decide({"x", "--shot", "--check-update", "--backup-check", "/d"},
                            Entry::headlessHandlers()),
              (Decision{Mode::backupCheck, {"/d"}}));
}
