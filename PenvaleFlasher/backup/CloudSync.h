// Whether the copies in a backup folder can leave this computer: a stalled iCloud upload, a sync
// client that is not running, a disk about to fill up.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace CloudSync {

// At or below this many free bytes (under 64 MiB) copies are about to start failing.
constexpr int64_t lowSpace = 67'108'863;
// An iCloud file younger than this is still on its way, not stalled.
constexpr int freshSeconds = 120;

// A warning about the backup folder target, or none when all is well or nothing can be told.
std::optional<QString> check(const QString& target);

// The service whose folder holds path (the longest matching folder wins), or none.
std::optional<QString> service(const QString& path);

// Whether the service's client runs; true for a service this system has no client for.
bool clientRunning(const QString& service);

// The note shown after a clean run into a running client's folder.
QString uploadNote(const QString& service);

// Expands a leading "~", drops "." and ".." components and doubled slashes.
QString normalised(const QString& path);

} // namespace CloudSync
