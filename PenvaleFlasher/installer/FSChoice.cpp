/*
 * Supplies the texts and the image-name piece for each file system the drive can have. FlashModel
 * appends the piece to the boot mode's, so bios with exfat gives "bios_exfat".
 */
#include "installer/FSChoice.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(FSChoices)
};
} // namespace

namespace FSChoices {

const QList<FSChoice>& all() {
    // The Install tab uses positions in this list as button ids, so a choice left out here gets no
    // button.
    static const QList<FSChoice> cases = {FSChoice::fat32, FSChoice::exfat};
    return cases;
}

QString label(FSChoice fs) {
    return fs == FSChoice::fat32 ? u"FAT32"_s : u"exFAT"_s;
}

QString imagePart(FSChoice fs) {
    return fs == FSChoice::fat32 ? u"fat32"_s : u"exfat"_s;
}

QString note(FSChoice fs) {
    return fs == FSChoice::fat32
               ? Texts::tr(
                     "FAT32: most compatible everywhere; single files limited to 4 GB (fine for "
                     "documents).")
               : Texts::tr(
                     "exFAT: best for cards larger than 32 GB; read/write on Windows and Linux.");
}

} // namespace FSChoices
