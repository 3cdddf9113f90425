// What replacing the application's own bundle asks of the operating system.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// The bundle this process runs from: the folder that holds the running executable's bin/
// (on Linux, PenvaleFlasher.app/bin/PenvaleFlasher). When the executable is not in a bin/
// folder, its own folder, which is then no bundle.
QString runningBundle();

// Whether the system's package manager installed the file at path, so that only the system's
// software updates may replace it: dpkg lists it among the files of the package `package`
// (in DPKG_ADMINDIR, as dpkg itself reads it, else /var/lib/dpkg).
bool installedByPackageManager(const QString& path, const QString& package);

// Whether this user may create, delete and rename entries at path (a read-only mount says no,
// even to root).
bool isWritable(const QString& path);

// Creates folder (with its parents) if needed and makes sure it is a real folder that only
// this user can enter. False when it cannot be made so (another user's folder, a link).
bool makePrivateFolder(const QString& folder);

// A fresh, empty, private folder beside path on the same file system, or none.
std::optional<QString> makeWorkFolderBeside(const QString& path);

// Swaps the two entries in one step. None on success, else the system's description.
std::optional<QString> exchange(const QString& a, const QString& b);

} // namespace Platform
