// Who the writer works for. pkexec and sudo name the user they were started by (PKEXEC_UID,
// SUDO_UID): a writer started that way works for that user, who may be any program of the
// session while the elevation is remembered, and accepts only its own images and that user's
// drives. A writer that root starts itself (the tests, an administrator by hand) works for root.
#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// The user the elevation tool names, or none when root started the writer itself. A value that
// is no user id leaves the message for the user in `why`.
std::optional<uid_t> askingUser(std::string& why);

// Whether uid may read a file with st's owner, group and permission bits.
bool mayRead(uid_t uid, const struct stat& st);
