/*
 * Turns the answers of a disk tool into USBDrive records. Requests go through run_, which either
 * starts the tool as a child process or is a runner passed in, so the parsing does not depend on
 * how the answer was obtained. externalDrives() asks for the listing, then has describe() ask
 * about each identifier in turn, so three listed disks cost four runs, each with its own time
 * limit when the tool is a child process.
 */
#include "platform/PropertyListDisks.h"

#include "common/Text.h"
#include "platform/PropertyList.h"

#include <chrono>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Long enough for a slow disk to answer; a hung tool must not hang the application.
constexpr auto toolTimeLimit = 60s;

std::optional<QVariantMap> dictionary(const Platform::ChildResult& answer) {
    if (!answer.finished) return std::nullopt;
    const auto value = PropertyList::parse(answer.output);
    if (!value || value->typeId() != QMetaType::QVariantMap) return std::nullopt;
    return value->toMap();
}

// Tests the stored type, since QVariant would also convert a boolean or a numeric string to a
// number.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A number read as an unsigned 64-bit count; none for a negative, fractional-overflowing or
// non-finite one.
std::optional<quint64> unsignedSize(const QVariant& v) {
    if (!isNumber(v)) return std::nullopt;
    // Unsigned values return before the signed path below, which cannot hold 9223372036854775808
    // or more.
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::UInt) return v.toULongLong();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // The bound is 2 to the power 64, the first double past the range of quint64. Casting an
        // out-of-range double is undefined, so the check must come first; 1.9 passes and is cut to
        // 1.
        if (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0) return std::nullopt;
        return static_cast<quint64>(d);
    }
    const qint64 n = v.toLongLong();
    return n >= 0 ? std::optional<quint64>(static_cast<quint64>(n)) : std::nullopt;
}

std::optional<USBDrive> describe(const PropertyListDisks::Runner& run, const QString& id) {
    const auto info = dictionary(run({u"info"_s, u"-plist"_s, id}));
    if (!info) return std::nullopt;
    const QVariant internal = info->value(u"Internal"_s);
    // Only a boolean true excludes the disk; a missing or differently typed entry keeps it.
    if (internal.typeId() == QMetaType::Bool && internal.toBool()) return std::nullopt;

    // TotalSize is consulted only when Size is missing or unusable. With neither, the drive is
    // still listed, with size 0.
    quint64 size = 0;
    if (auto s = unsignedSize(info->value(u"Size"_s)))
        size = *s;
    else if (auto t = unsignedSize(info->value(u"TotalSize"_s)))
        size = *t;

    QString name = u"USB drive"_s;
    for (const QString& key : {u"MediaName"_s, u"IORegistryEntryName"_s}) {
        const QVariant v = info->value(key);
        if (v.typeId() == QMetaType::QString) {
            name = v.toString();
            break;
        }
    }
    // Spaces and tabs only: a line break in a name is the drive's own business.
    return USBDrive{id, Text::trimBlanks(name), size};
}

} // namespace

// The lambda holds its own copy of tool, because run_ outlives the constructor's argument.
PropertyListDisks::PropertyListDisks(const QString& tool)
    : run_([tool](const QStringList& arguments) {
        return Platform::runChild(tool, arguments,
                                  {.input = std::nullopt, .timeLimit = toolTimeLimit});
    }) {}

PropertyListDisks::PropertyListDisks(Runner runner)
    : run_(std::move(runner)) {}

QList<USBDrive> PropertyListDisks::externalDrives() const {
    const auto list = dictionary(run_({u"list"_s, u"-plist"_s, u"external"_s, u"physical"_s}));
    if (!list) return {};
    const QVariant whole = list->value(u"WholeDisks"_s);
    if (whole.typeId() != QMetaType::QVariantList) return {};
    QStringList ids;
    for (const QVariant& id : whole.toList()) {
        // One identifier that is not a string voids the whole listing, whereas a disk that
        // describe() rejects is merely left out.
        if (id.typeId() != QMetaType::QString) return {};
        ids << id.toString();
    }
    QList<USBDrive> drives;
    for (const QString& id : ids)
        if (auto drive = describe(run_, id)) drives.append(*drive);
    return drives;
}

bool PropertyListDisks::unmountDisk(const QString& wholeDisk) const {
    return run_({u"unmountDisk"_s, u"force"_s, wholeDisk}).succeeded();
}
