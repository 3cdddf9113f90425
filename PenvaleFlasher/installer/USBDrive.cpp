/*
 * Gives a drive its display line and a hash over the fields that equality compares.
 */
#include "installer/USBDrive.h"

using namespace Qt::StringLiterals;

QString USBDrive::displayLine() const {
    // 16000000000 bytes show as 14.9.
    const double gigabytes = static_cast<double>(size) / 1073741824.0;
    return u"%1  (%2 GB)   [%3]"_s.arg(model, QString::number(gigabytes, 'f', 1), id);
}

size_t qHash(const USBDrive& drive, size_t seed) {
    return qHashMulti(seed, drive.id, drive.model, drive.size);
}
