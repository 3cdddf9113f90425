// The privileged launch: the tool runs as a direct child (pkexec refuses to serve a process
// whose parent has died, so nothing is detached), with one end of a socket pair as both its
// standard input and output. The other end is the caller's channel. Closing it gives the tool
// an end of file on its input, so a writer stops when the application goes away.
#include "pv_core.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// pkexec's exit status when the user dismissed the password dialog.
constexpr int dialogDismissed = 126;

pid_t spawnTool(const char* tool, const char* arg1, const char* arg2, int childEnd) {
    const char* elevate = std::getenv("PV_ELEVATE");
    const bool viaElevate = elevate && *elevate;
    const bool direct = !viaElevate && geteuid() == 0;
    const char* elevator = viaElevate ? elevate : "pkexec";

    const char* argv[5];
    int n = 0;
    if (!direct) argv[n++] = elevator;
    argv[n++] = tool;
    argv[n++] = arg1;
    argv[n++] = arg2;
    argv[n] = nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDOUT_FILENO);
    pid_t pid = -1;
    const int rc =
        posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Reads the tool's first line. False when the stream ends first.
bool firstLine(FILE* in) {
    for (int c; (c = std::getc(in)) != EOF;)
        if (c == '\n') return true;
    return false;
}

int exitStatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int32_t pv_authorized_exec(const char* tool, const char* arg1, const char* arg2, FILE** channel) {
    if (!tool || !arg1 || !arg2 || !channel) return PV_AUTH_INVALID_POINTER;

    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return PV_AUTH_TOOL_FAILED;
    const pid_t pid = spawnTool(tool, arg1, arg2, ends[1]);
    close(ends[1]);
    FILE* in = pid > 0 ? fdopen(ends[0], "r") : nullptr;
    if (!in) {
        close(ends[0]);
        if (pid > 0) exitStatus(pid);
        return PV_AUTH_TOOL_FAILED;
    }

    if (!firstLine(in)) {
        std::fclose(in);
        return exitStatus(pid) == dialogDismissed ? PV_AUTH_CANCELED : PV_AUTH_DENIED;
    }
    std::thread([pid] { exitStatus(pid); }).detach();
    *channel = in;
    return PV_AUTH_OK;
}
