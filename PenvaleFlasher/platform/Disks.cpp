/*
 * Chooses the disk provider afresh at each call, and spells and hashes the drives that providers
 * return.
 */
#include "platform/Disks.h"

#include "platform/PropertyListDisks.h"

using namespace Qt::StringLiterals;

QString USBDrive::displayLine() const {
    const double gigabytes = static_cast<double>(size) / 1073741824.0;
    // One arg() call fills all three places in a single pass, so a "%2" inside a model name stays
    // as it is.
    return u"%1  (%2 GB)   [%3]"_s.arg(model, QString::number(gigabytes, 'f', 1), id);
}

size_t qHash(const USBDrive& drive, size_t seed) {
    return qHashMulti(seed, drive.id, drive.model, drive.size);
}

namespace Platform {

std::unique_ptr<DiskProvider> diskProvider() {
    if (const QString tool = qEnvironmentVariable("PV_DISKUTIL"); !tool.isEmpty())
        return std::make_unique<PropertyListDisks>(tool);
    return systemDisks();
}

} // namespace Platform
