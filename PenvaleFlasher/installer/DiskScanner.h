// The disks the system can be installed onto, and unmounting one before it is written. Every
// call asks afresh; nothing is cached. All calls block until their child processes end, and
// any thread may make them.
#pragma once

#include "installer/USBDrive.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace DiskScanner {

// Runs one disk-utility request ("list -plist external physical", "info -plist ID") and gives
// what it printed, property-list XML; none when it could not be run. The replaceable seam.
using Runner = std::function<std::optional<QByteArray>(const QStringList& arguments)>;

// The external whole disks, in the order the disk utility lists them; never fails (any trouble
// gives fewer drives).
QList<USBDrive> externalDrives();
QList<USBDrive> externalDrives(const Runner& diskutil);

// Force-unmounts every volume of one whole disk ("/dev/sdb"); true when that worked.
bool unmountDisk(const QString& disk);

// The runner in use: with PV_DISKUTIL set, the tool it names, run as a child process;
// otherwise the system's own answers (on Linux from lsblk), which never offer the disk that
// holds the application's resources.
Runner defaultRunner();

// Runs the disk-utility tool at path with these arguments as one child process, no shell, and
// returns its standard output whatever its exit status; none when it could not be started.
// Its error stream is discarded.
std::optional<QByteArray> runTool(const QString& path, const QStringList& arguments);

} // namespace DiskScanner
