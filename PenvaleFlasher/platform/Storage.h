// The user's folders and the free space of a volume, as the backup needs them.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Platform {

// The current user's home folder ($HOME on Linux).
QString homeFolder();

// Bytes free to an ordinary user on the volume that holds path; none when it cannot be told.
std::optional<int64_t> freeSpace(const QString& path);

// A private per-user folder for lock files, created on demand (mode 0700): the runtime folder
// ($XDG_RUNTIME_DIR/penvale) when that is a folder of this user's own and not a link, else the
// cache folder. Empty when neither can be made. Never a shared folder such as /tmp, where
// another user could plant the lock.
QString lockFolder();

} // namespace Platform
