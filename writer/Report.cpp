#include "Report.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <unistd.h>

namespace Report {

namespace {

constexpr size_t maxLine = 900; // the reader takes 1023 bytes per line; leave room

std::atomic<bool> open{true};

void say(const std::string& line) {
    const std::string out = line + "\n";
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, out.data() + sent, out.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            open = false; // EPIPE and the like: nobody reads any more
            return;
        }
    }
}

// "K done total"
void counts(char kind, uint64_t done, uint64_t total) {
    char line[64];
    std::snprintf(line, sizeof line, "%c %" PRIu64 " %" PRIu64, kind, done, total);
    say(line);
}

} // namespace

void hello() {
    say("HELLO pv-writer");
}

void probed(uint64_t done, uint64_t total) {
    counts('C', done, total);
}

void progress(uint64_t written, uint64_t total) {
    counts('P', written, total);
}

void checked(uint64_t checked, uint64_t total) {
    counts('V', checked, total);
}

void done() {
    say("DONE");
}

std::string errorLine(const std::string& message) {
    std::string line = "ERR " + message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    if (line.size() > maxLine) line.resize(maxLine);
    return line;
}

void error(const std::string& message) {
    say(errorLine(message));
}

bool listening() {
    return open;
}

} // namespace Report
