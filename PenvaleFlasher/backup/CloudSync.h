// Whether the copies in a backup folder can leave this computer: a stalled iCloud upload, a sync
// client that is not running, a disk about to fill up. Every answer about the computer comes
// from the probe given.
#pragma once

#include "backup/CloudProbe.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace CloudSync {

// At or below this many free bytes (under 64 MiB) copies are about to start failing.
constexpr int64_t lowSpace = 67'108'863;
// An iCloud file younger than this is still on its way, not stalled.
constexpr int freshSeconds = 120;

// A warning about the backup folder target, or none when all is well or nothing can be told.
std::optional<QString> warning(const Probe& probe, const QString& target);

// The service whose folder holds path (the longest matching folder wins), or none.
std::optional<QString> service(const Probe& probe, const QString& path);

// Whether the service's client runs; true for a service this system has no client for.
bool clientRunning(const Probe& probe, const QString& service);

// The service whose running client takes the copies in path away, iCloud Drive excepted (its
// uploads are watched by warning()); none when there is no such client.
std::optional<QString> uploadingService(const Probe& probe, const QString& path);

// The note shown after a clean run into a running client's folder.
QString uploadNote(const QString& service);

// Expands a leading "~" to the probe's home, drops "." and ".." components and doubled slashes.
QString normalised(const Probe& probe, const QString& path);

} // namespace CloudSync
