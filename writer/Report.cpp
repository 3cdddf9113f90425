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

namespace {

// The length of the UTF-8 sequence at `at`; 1 for a byte that starts none, so that a broken
// sequence never hides a control character behind it.
size_t sequenceLength(const std::string& text, size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    const size_t length = c < 0xc0 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : c < 0xf8 ? 4 : 1;
    if (at + length > text.size()) return 1;
    for (size_t i = 1; i < length; i++)
        if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 1;
    return length;
}

// Whatever would start a new line where the message is read or shown: the control characters
// and the Unicode line breaks (NEL, LINE and PARAGRAPH SEPARATOR).
bool breaksLine(const std::string& text, size_t at, size_t length) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (length == 1) return c < 0x20 || c == 0x7f;
    const std::string s = text.substr(at, length);
    return s == "\xc2\x85" || s == "\xe2\x80\xa8" || s == "\xe2\x80\xa9";
}

} // namespace

std::string errorLine(const std::string& message) {
    std::string line = "ERR ";
    for (size_t at = 0; at < message.size();) {
        const size_t length = sequenceLength(message, at);
        if (line.size() + length > maxLine) break; // never half a character
        line += breaksLine(message, at, length) ? std::string(" ") : message.substr(at, length);
        at += length;
    }
    return line;
}

void error(const std::string& message) {
    say(errorLine(message));
}

bool listening() {
    return open;
}

} // namespace Report
