/*
 * Checks how a command line is turned into one mode, its operands and the verify flag, without
 * running that mode. Each decision comes from Entry::decide, which gets the arguments and a table
 * of handlers and chooses only among the modes in that table. Most checks use a table of handlers
 * that do nothing, whole or with entries erased, and a helper that puts a program path in front of
 * the arguments. The last test takes the real headless table instead.
 */
#include "shell/Entry.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;

using Entry::Decision;
using Entry::Handlers;
using Entry::Mode;

namespace {

// The handlers are placeholders: these tests depend on which modes have an entry, not on what an
// entry does. Mode::backupRestore has none here, though the headless table does.
Handlers every() {
    Handlers all;
    for (Mode m : {Mode::shots, Mode::backupRun, Mode::backupCheck, Mode::updateCommand, Mode::help,
                   Mode::version, Mode::windowed})
        all[m] = [](int, char*[], const Decision&) { return 0; };
    return all;
}

// The list is taken by value, so adding the program path leaves the caller's row unchanged for the
// failure message.
Decision dispatch(QStringList args, const Handlers& handled = every()) {
    args.prepend(u"/opt/PenvaleFlasher"_s);
    return Entry::decide(args, handled);
}

} // namespace

namespace Entry {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in Decision's own
// namespace; a failed comparison then prints readable fields.
void PrintTo(const Decision& d, std::ostream* os) {
    *os << "mode " << int(d.mode) << " [" << d.operands.join(u' ').toStdString() << "]"
        << (d.verify ? " verify" : "");
}
} // namespace Entry

TEST(Dispatch, FirstMatchingStepWins) {
    struct Case {
        QStringList args;
        Decision expected;
    };
    // The rows fix the precedence: screenshots, backup run, backup check, update command, help or
    // version, window, wherever the options stand. A backup run needs two arguments after it and a
    // check needs one; with fewer, that step is passed over, so "--backup-run --help" gives the
    // help. Operands are taken as they come, even if they look like options: "--verify" right
    // after "--backup-run" is both the first operand and the flag.
    const Case cases[] = {
        {{}, {Mode::windowed}},
        {{u"--shot"_s}, {Mode::shots}},
        {{u"--backup-run"_s, u"/v"_s, u"/d"_s, u"--shot"_s, u"--check-update"_s}, {Mode::shots}},
        {{u"--backup-run"_s, u"/v"_s, u"/d"_s}, {Mode::backupRun, {u"/v"_s, u"/d"_s}}},
        {{u"--backup-run"_s, u"/v"_s}, {Mode::windowed}},
        {{u"--backup-run"_s, u"--verify"_s, u"/d"_s},
         {Mode::backupRun, {u"--verify"_s, u"/d"_s}, true}},
        {{u"--verify"_s, u"--backup-run"_s, u"/v"_s, u"/d"_s},
         {Mode::backupRun, {u"/v"_s, u"/d"_s}, true}},
        {{u"--verify"_s}, {Mode::windowed}},
        {{u"--backup-check"_s, u"/d"_s, u"--backup-run"_s, u"/v"_s, u"/d2"_s},
         {Mode::backupRun, {u"/v"_s, u"/d2"_s}}},
        {{u"--backup-check"_s, u"/d"_s}, {Mode::backupCheck, {u"/d"_s}}},
        {{u"--backup-check"_s}, {Mode::windowed}},
        {{u"--backup-run"_s, u"/v"_s, u"--backup-check"_s},
         {Mode::backupRun, {u"/v"_s, u"--backup-check"_s}}},
        {{u"--backup-run"_s, u"/v"_s, u"--check-update"_s},
         {Mode::backupRun, {u"/v"_s, u"--check-update"_s}}},
        {{u"--backup-check"_s, u"--check-update"_s}, {Mode::backupCheck, {u"--check-update"_s}}},
        {{u"--backup-run"_s, u"/v"_s, u"--fetch-update"_s},
         {Mode::backupRun, {u"/v"_s, u"--fetch-update"_s}}},
        {{u"--check-update"_s, u"--backup-run"_s}, {Mode::updateCommand}},
        {{u"--backup-check"_s, u"/d"_s, u"--check-update"_s}, {Mode::backupCheck, {u"/d"_s}}},
        {{u"--check-update"_s, u"--fetch-update"_s}, {Mode::updateCommand}},
        {{u"--fetch-update"_s}, {Mode::updateCommand}},
        {{u"--Shot"_s, u"--shot=1"_s, u"-shot"_s, u"--backup"_s}, {Mode::windowed}},
        {{u"--backup-run"_s, u"/a"_s, u"/b"_s, u"--backup-run"_s, u"/c"_s, u"/d"_s},
         {Mode::backupRun, {u"/a"_s, u"/b"_s}}},
        // "--help" and "--version" only take the window's place; the earlier of them wins.
        {{u"--help"_s}, {Mode::help}},
        {{u"--version"_s}, {Mode::version}},
        {{u"--version"_s, u"--help"_s}, {Mode::version}},
        {{u"--help"_s, u"--version"_s}, {Mode::help}},
        {{u"--help"_s, u"--shot"_s}, {Mode::shots}},
        {{u"--version"_s, u"--check-update"_s}, {Mode::updateCommand}},
        {{u"--backup-check"_s, u"--help"_s}, {Mode::backupCheck, {u"--help"_s}}},
        {{u"--backup-run"_s, u"/v"_s, u"--version"_s},
         {Mode::backupRun, {u"/v"_s, u"--version"_s}}},
        {{u"--backup-run"_s, u"--help"_s}, {Mode::help}},
        {{u"-h"_s, u"--Help"_s, u"--help=1"_s, u"-v"_s, u"--version=1"_s}, {Mode::windowed}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dispatch(c.args), c.expected) << c.args.join(u' ').toStdString();
}

TEST(Dispatch, ProgramPathIsNotAnOption) {
    // The first argument is the program's path even when it reads "--shot", so the window is still
    // chosen.
    EXPECT_EQ(Entry::decide({u"--shot"_s}, every()).mode, Mode::windowed);
}

TEST(Dispatch, ModeWithoutHandlerFallsThrough) {
    Handlers some = every();
    some.erase(Mode::shots);
    some.erase(Mode::backupRun);
    // Both earlier options are present, the backup run even with its two operands, but without
    // handlers they are skipped and the check with "/x" is next.
    EXPECT_EQ(
        dispatch({u"--shot"_s, u"--backup-run"_s, u"/v"_s, u"/d"_s, u"--backup-check"_s, u"/x"_s},
                 some),
        (Decision{Mode::backupCheck, {u"/x"_s}}));
    EXPECT_EQ(dispatch({u"--shot"_s, u"--backup-run"_s, u"/v"_s, u"/d"_s}, some).mode,
              Mode::windowed);
    // "--help" stands first and would win, but with its handler gone "--version" takes over.
    some.erase(Mode::help);
    EXPECT_EQ(dispatch({u"--help"_s, u"--version"_s}, some).mode, Mode::version);
}

TEST(Dispatch, TheHeadlessTableLeavesTheOtherModulesModesToTheEntry) {
    // The backup modes, the help, the version and a windowed start without a window; the entry
    // module adds the window, the screenshot mode and the update command from the other modules.
    std::set<Mode> modes;
    // Only the keys are collected; the set makes the comparison independent of the table's order.
    for (const auto& [mode, handler] : Entry::headlessHandlers()) modes.insert(mode);
    EXPECT_EQ(modes, (std::set<Mode>{Mode::backupRun, Mode::backupCheck, Mode::backupRestore,
                                     Mode::help, Mode::version, Mode::windowed}));
    // "x" fills the program path's place. Neither "--shot" nor "--check-update" has a handler in
    // this table, so the backup check is chosen although both stand before it.
    EXPECT_EQ(
        Entry::decide({u"x"_s, u"--shot"_s, u"--check-update"_s, u"--backup-check"_s, u"/d"_s},
                      Entry::headlessHandlers()),
        (Decision{Mode::backupCheck, {u"/d"_s}}));
}
