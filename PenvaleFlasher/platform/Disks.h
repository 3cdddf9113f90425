// The system's own view of its disks, in the shape of the disk utility's answers, so that the
// disk scanner reads every platform's disks with one set of rules.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// Answers two disk-utility requests with property-list XML: "list -plist external physical"
// gives a dictionary whose "WholeDisks" array names the external whole disks; "info -plist ID"
// describes one disk with "Internal", "Size" and, when the disk names itself, "MediaName".
// A disk holding the running system (or one of the files in keepOff) is never external. None
// for any other request, or when the system's sources cannot be read. One implementation per
// OS.
std::optional<QByteArray> diskUtilityAnswer(const QStringList& arguments,
                                            const QStringList& keepOff);

// Unmounts every mounted volume of one whole disk ("/dev/sdb" or "sdb"), by force; true when
// none is left mounted.
bool unmountWholeDisk(const QString& disk);

} // namespace Platform
