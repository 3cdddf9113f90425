// The file system of the installed drive, which picks the system image.
#pragma once

#include <QList>
#include <QString>

enum class FSChoice { fat32, exfat };

namespace FSChoices {

// Every case, in picker order.
const QList<FSChoice>& all();

QString label(FSChoice fs);     // the picker label and the name in the confirmation
QString imagePart(FSChoice fs); // "fat32", "exfat"
QString note(FSChoice fs);      // shown under the pickers

} // namespace FSChoices
