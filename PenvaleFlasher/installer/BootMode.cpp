/*
 * Supplies the texts and the image-name piece for each way the target machine boots. The Install
 * tab builds its picker from the list here, using a mode's position as its button id, and
 * FlashModel joins the name piece with the file system's.
 */
#include "installer/BootMode.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(BootModes)
};
} // namespace

namespace BootModes {

const QList<BootMode>& all() {
    static const QList<BootMode> cases = {BootMode::uefi, BootMode::bios};
    return cases;
}

QString label(BootMode mode) {
    // Anything other than uefi takes the second branch, here and in the functions below, so a
    // third mode would read as BIOS until each is extended.
    return mode == BootMode::uefi ? u"UEFI"_s : Texts::tr("BIOS / Legacy");
}

QString shortName(BootMode mode) {
    return mode == BootMode::uefi ? u"UEFI"_s : u"BIOS"_s;
}

QString imagePart(BootMode mode) {
    return mode == BootMode::uefi ? u"uefi_"_s : u"bios_"_s;
}

QString note(BootMode mode) {
    return mode == BootMode::uefi
               ? Texts::tr("UEFI: PCs from roughly 2012 on. Turn OFF Secure Boot in firmware. If "
                           "it won't boot, try the BIOS version.")
               : Texts::tr(
                     "BIOS / Legacy: older PCs, or newer PCs with Legacy / CSM boot enabled in "
                     "firmware.");
}

} // namespace BootModes
