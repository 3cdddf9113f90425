// What the application does with whole files: fingerprint them, replace them so that a reader
// never meets half of one, append to a log that is never rewritten, and make a folder's new
// entries durable. Every place that needs one of these calls it here.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// SHA-256 of the content read from fd (from its current position to the end) as 64 lower-case
// hex digits, with the bulk routine of platform/Sha256; none when a read fails, since a fingerprint of part of a
// file proves nothing. With fromDisk the file's cached pages are dropped first, so what is
// hashed comes from the disk, not from memory. The descriptor stays open.
std::optional<QString> sha256Of(int fd, bool fromDisk = false);

// The same for the file at path (a link at path is not followed); none when it cannot be opened.
std::optional<QString> fileSha256(const QString& path, bool fromDisk = false);

// Replaces the file at path with bytes: a temporary file beside it, flushed to the disk, renamed
// over it, and the folder flushed. False on any failure, and then the old file stays whole and
// no temporary file is left.
bool replaceFile(const QString& path, const QByteArray& bytes);

// Appends bytes at the end of the file (created with mode 0644 when missing) and flushes it.
// Never truncates or rewrites: a file that cannot be opened for appending is left as it is.
bool appendToFile(const QString& path, const QByteArray& bytes);

// Flushes a folder, which makes the entries renamed into it durable.
bool flushFolder(const QString& folder);

// Writes all of bytes to fd, going on after interruptions; false on a failed write.
bool writeAll(int fd, const char* data, size_t size);

} // namespace Platform
