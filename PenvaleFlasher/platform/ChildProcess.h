// Starting another program and waiting for it: the one way this application runs a child
// process. Arguments go to the program as they are, never through a shell.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace Platform {

struct ChildOptions {
    // Written to the child's standard input, which is then closed; without it the input is
    // closed at once, so a child that reads it sees the end rather than waiting.
    std::optional<QByteArray> input;
    // The child is killed when it runs longer; none waits as long as it takes.
    std::optional<std::chrono::milliseconds> timeLimit;
    // The child's error stream joins its output (in the order written) instead of going nowhere.
    bool mergeErrors = false;
};

struct ChildResult {
    bool started = false;  // the program could be found and started
    bool finished = false; // it ended on its own: neither killed at the time limit nor crashed
    int exitCode = -1;     // its exit status, when finished
    QByteArray output;     // what it printed, whatever its status

    // Started, ended on its own and reported success.
    bool succeeded() const { return finished && exitCode == 0; }
};

// Runs program with arguments to its end (or its time limit). Blocks; any thread may call it.
ChildResult runChild(const QString& program, const QStringList& arguments,
                     const ChildOptions& options = {});

// Starts program with exactly these arguments and does not wait: it lives on after this process.
// False when it could not be started.
bool startDetached(const QString& program, const QStringList& arguments);

} // namespace Platform
