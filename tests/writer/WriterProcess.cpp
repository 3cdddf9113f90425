/*
 * Runs the writer with its standard input and output on two pipes, gathers its output line by line
 * until it ends, and then reaps the child for its exit status. Between lines the callback may have
 * the child's input closed while the child is still running. A child that cannot be started gives
 * no lines and status -1.
 */
#include "WriterProcess.h"

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool WriterRun::has(const std::string& line) const {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// A later error replaces an earlier one; with no "ERR " line the result is empty.
std::string WriterRun::lastError() const {
    std::string error;
    for (const std::string& l : lines)
        if (l.rfind("ERR ", 0) == 0) error = l.substr(4);
    return error;
}

WriterRun runWriter(const std::vector<std::string>& arguments,
                    const std::function<bool(const std::string&)>& onLine,
                    const WriterLaunch& launch) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child must not keep the parent's ends: holding its own copy of in[1], it would never see
    // its input end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    // Started by root itself unless the launch says otherwise, even when the tests run under sudo.
    std::vector<char*> env;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "PKEXEC_UID=", 11) != 0 && std::strncmp(*e, "SUDO_UID=", 9) != 0)
            env.push_back(*e);
    for (const std::string& e : launch.environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const int rc =
        posix_spawn(&pid, launch.program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends for the same reason: with out[1] open here, fgets() would
    // wait forever after the child exits.
    close(in[0]);
    close(out[1]);
    WriterRun run;
    if (rc != 0) return run;

    FILE* lines = fdopen(out[0], "r");
    char buf[1024];
    bool parentHere = true;
    while (fgets(buf, sizeof buf, lines)) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        run.lines.push_back(line);
        if (parentHere && onLine && !onLine(line)) {
            close(in[1]);
            parentHere = false;
        }
    }
    fclose(lines);
    // Closed here only if the callback did not already do so, as the number may belong to another
    // file by then.
    if (parentHere) close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
