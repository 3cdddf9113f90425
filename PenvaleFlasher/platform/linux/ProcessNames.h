// Reading process names from a proc folder. A pure function of the folder, so a test can lay one
// out by hand.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace ProcessNames {

// For every numeric entry of procFolder owned by uid: the name in its "comm" file and the last
// component of its "exe" link (readable only for one's own processes). Duplicates removed.
QStringList of(const QString& procFolder, uid_t uid);

} // namespace ProcessNames
