// How the target machine boots, which picks the system image.
#pragma once

#include <QList>
#include <QString>

enum class BootMode { uefi, bios };

namespace BootModes {

// Every case, in picker order.
const QList<BootMode>& all();

QString label(BootMode mode);     // the picker label: "UEFI", "BIOS / Legacy"
QString shortName(BootMode mode); // in the erase confirmation: "UEFI", "BIOS"
QString imagePart(BootMode mode); // "uefi_", "bios_"
QString note(BootMode mode);      // shown under the pickers

} // namespace BootModes
