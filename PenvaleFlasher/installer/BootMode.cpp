#include "installer/BootMode.h"

using namespace Qt::StringLiterals;

namespace BootModes {

const QList<BootMode>& all() {
    static const QList<BootMode> cases = {BootMode::uefi, BootMode::bios};
    return cases;
}

QString label(BootMode mode) {
    return mode == BootMode::uefi ? u"UEFI"_s : u"BIOS / Legacy"_s;
}

QString shortName(BootMode mode) {
    return mode == BootMode::uefi ? u"UEFI"_s : u"BIOS"_s;
}

QString imagePart(BootMode mode) {
    return mode == BootMode::uefi ? u"uefi_"_s : u"bios_"_s;
}

QString note(BootMode mode) {
    return mode == BootMode::uefi
               ? u"UEFI: PCs from roughly 2012 on. Turn OFF Secure Boot in firmware. If it won't "
                 u"boot, try the BIOS version."_s
               : u"BIOS / Legacy: older PCs, or newer PCs with Legacy / CSM boot enabled in "
                 u"firmware."_s;
}

} // namespace BootModes
