// The process entry: reads the argument list once and hands the process to one mode.
#pragma once

#include <QStringList>

#include <functional>
#include <map>

namespace Entry {

enum class Mode {
    shots,
    backupRun,
    backupCheck,
    backupRestore,
    updateCommand,
    help,
    version,
    windowed
};

// What the argument list asks for. Operands: the volume and destination of a backup run, the
// folder of a backup check, the backup folder and volume of a restore; nothing for the other modes,
// which read their own arguments.
struct Decision {
    Decision(Mode mode = Mode::windowed, QStringList operands = {}, bool verify = false)
        : mode(mode)
        , operands(std::move(operands))
        , verify(verify) {}
    Mode mode;
    QStringList operands;
    bool verify; // "--verify" anywhere with "--backup-run": deep verification
    bool operator==(const Decision&) const = default;
};

// A mode's handler: given the raw argument vector and the decision, returns the exit status.
using Handler = std::function<int(int argc, char* argv[], const Decision& decision)>;
using Handlers = std::map<Mode, Handler>;

// The dispatch. args[0] is the program path. A mode that has no handler in `handled` is
// skipped as if its option were absent, and the next step is tried. "--help" and "--version"
// come last, so they only ever take the window's place: the earlier of the two wins.
Decision decide(const QStringList& args, const Handlers& handled);

// The modes the entry module runs itself, on Qt Core alone: the backup run, the backup check, the
// help and the version, and a windowed start that explains there is no window here. It adds the
// modes the other modules run: the window and the screenshot mode, the update command.
Handlers headlessHandlers();

// Where neither an X server nor a Wayland compositor is named and no platform was chosen, there
// is no display.
bool displayAvailable();

// The short list of the command-line modes, for the start without a display ("--help" prints
// them in full, with the environment variables).
extern const char* const modesText;

int main(int argc, char* argv[], const Handlers& handled);

} // namespace Entry
