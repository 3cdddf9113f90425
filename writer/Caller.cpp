/*
 * Finds the user on whose behalf the program runs and judges that user's read access from a file's
 * permission bits. An empty result from askingUser has two meanings, told apart by `why`:
 * untouched when neither variable is set, filled in when a value is malformed.
 */
#include "Caller.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <vector>

namespace {

std::optional<uid_t> parseUid(const char* text) {
    // strtoull would accept leading blanks and a sign, and turn "-1" into a huge number, so the
    // first character must be a digit.
    if (!*text || *text < '0' || *text > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value >= static_cast<uid_t>(-1)) return std::nullopt;
    return static_cast<uid_t>(value);
}

bool inGroup(uid_t uid, gid_t gid) {
    std::vector<char> buffer(16384);
    passwd entry{}, *user = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &user) != 0 || !user) return false;
    if (user->pw_gid == gid) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When 64 slots are too few, the call fails and leaves the needed number in count, which sizes
    // the second try.
    if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) return false;
    }
    for (int i = 0; i < count; i++)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

} // namespace

std::optional<uid_t> askingUser(std::string& why) {
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        const char* value = std::getenv(name);
        if (!value) continue;
        if (const auto uid = parseUid(value)) return uid;
        why = std::string("The writer cannot tell who asked for the write: ") + name +
              " is not a user id.";
        // A malformed PKEXEC_UID ends the search; SUDO_UID is not tried in its place.
        return std::nullopt;
    }
    return std::nullopt;
}

bool mayRead(uid_t uid, const struct stat& st) {
    if (uid == 0) return true;
    // The first matching class decides alone: an owner without the owner read bit is refused even
    // if others may read.
    if (st.st_uid == uid) return (st.st_mode & S_IRUSR) != 0;
    if (inGroup(uid, st.st_gid)) return (st.st_mode & S_IRGRP) != 0;
    return (st.st_mode & S_IROTH) != 0;
}
