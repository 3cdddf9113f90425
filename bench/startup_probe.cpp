// Starts one program and reports how long it took and its peak memory, as one line:
// "SECONDS PEAK_KIB".
//
//   startup_probe COMMAND [ARG...]            until the program has ended
//   startup_probe --painted COMMAND [ARG...]  until the X server ($DISPLAY) first shows content
//                                             drawn into a top-level window of the program; the
//                                             program is then stopped, and the peak is its
//                                             resident high-water mark at that moment
//
// The clock starts just before fork, so both kinds include starting the process. "Painted" is
// the X server's own account (the Damage extension): the first drawing into a window mapped by
// the program, whatever toolkit drew it, so the program under test and its floor are held to
// the same definition without either reporting anything itself.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto paintTimeout = std::chrono::seconds(30);

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "startup_probe: %s\n", what);
    std::exit(1);
}

// The child's output goes nowhere: only the start is measured, not a terminal.
pid_t start(char** command) {
    const pid_t pid = fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(command[0], command);
        _exit(127);
    }
    return pid;
}

// VmHWM of a running process, in KiB; 0 when it cannot be read.
long highWaterMark(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

double secondsSince(Clock::time_point begin) {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

int untilEnded(char** command) {
    const Clock::time_point begin = Clock::now();
    const pid_t pid = start(command);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) fail("wait4 failed");
    const double seconds = secondsSince(begin);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) fail("the command did not run");
    std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
    return 0;
}

// Every window created on the root from now on reports its drawing; the first drawing into a
// window that has been mapped is the first frame.
class FirstFrame {
public:
    FirstFrame() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) fail("no X server at $DISPLAY");
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(connection_, &xcb_damage_id);
        if (!damage || !damage->present) fail("the X server has no Damage extension");
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
            connection_, xcb_damage_query_version(connection_, 1, 1), nullptr);
        std::free(version);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t selected =
            xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* error = xcb_request_check(connection_, selected)) {
            std::free(error);
            fail("cannot watch the root window");
        }
    }
    ~FirstFrame() { xcb_disconnect(connection_); }

    // Waits for the first frame; false when the time ran out or the program ended first.
    bool wait(pid_t pid, Clock::time_point begin) {
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (Clock::now() - begin < paintTimeout) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool painted = handle(event);
                std::free(event);
                if (painted) return true;
            }
            if (xcb_connection_has_error(connection_)) fail("lost the X server");
            if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
            poll(&fd, 1, 10);
        }
        return false;
    }

private:
    bool handle(const xcb_generic_event_t* event) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (created->parent == root_ && !created->override_redirect) {
                // Errors (an input-only window) arrive as events and are ignored below.
                const xcb_damage_damage_t damage = xcb_generate_id(connection_);
                xcb_damage_create(connection_, damage, created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(connection_);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            mapped_.insert(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
        } else if (type == damageEvent_) {
            const auto* damaged = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            return mapped_.count(damaged->drawable) != 0;
        }
        return false;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t damageEvent_ = 0;
    std::set<xcb_window_t> mapped_;
};

int untilPainted(char** command) {
    FirstFrame frame;
    const Clock::time_point begin = Clock::now();
    const pid_t pid = start(command);
    const bool painted = frame.wait(pid, begin);
    const double seconds = secondsSince(begin);
    const long peak = highWaterMark(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!painted) fail("the program drew no window");
    std::printf("%.6f %ld\n", seconds, peak);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 3 && std::strcmp(argv[1], "--painted") == 0) return untilPainted(argv + 2);
    if (argc >= 2 && argv[1][0] != '-') return untilEnded(argv + 1);
    std::fputs("usage: startup_probe [--painted] COMMAND [ARG...]\n", stderr);
    return 2;
}
