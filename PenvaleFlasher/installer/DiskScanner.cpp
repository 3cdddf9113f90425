/*
 * Finds the external drives and unmounts one on request. A scan asks a runner for the list of
 * whole disks, then asks it about each id in turn; an answer that cannot be used drops that drive,
 * or the whole list if it was the first. Listing and unmounting each read PV_DISKUTIL when called,
 * so both go to the same tool while the variable stays unchanged.
 */
#include "installer/DiskScanner.h"

#include "platform/Disks.h"
#include "platform/PropertyList.h"
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QProcess>

#include <cmath>

using namespace Qt::StringLiterals;

namespace DiskScanner {

namespace {

std::optional<QVariantMap> dictionary(const std::optional<QByteArray>& output) {
    if (!output) return std::nullopt;
    const auto value = PropertyList::parse(*output);
    // The type is checked because toMap on most other values gives an empty map, which would pass
    // for an answer with no keys.
    if (!value || value->typeId() != QMetaType::QVariantMap) return std::nullopt;
    return value->toMap();
}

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
    // Unsigned values are returned before the signed path below, where a count of 2^63 or more
    // would turn negative and be refused.
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::UInt) return v.toULongLong();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // The bound is 2^64, the first double too large for the cast, which is undefined out of
        // range. A fraction is cut off: 1.9 gives 1.
        if (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0) return std::nullopt;
        return static_cast<quint64>(d);
    }
    const qint64 n = v.toLongLong();
    return n >= 0 ? std::optional<quint64>(static_cast<quint64>(n)) : std::nullopt;
}

// Spaces and tabs only: a line break in a name is the drive's own business.
QString trimBlanks(const QString& text) {
    qsizetype start = 0, end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start])) start++;
    while (end > start && blank(text[end - 1])) end--;
    return text.mid(start, end - start);
}

std::optional<USBDrive> describe(const Runner& diskutil, const QString& id) {
    const auto info = dictionary(diskutil({u"info"_s, u"-plist"_s, id}));
    if (!info) return std::nullopt;
    const QVariant internal = info->value(u"Internal"_s);
    // Only a boolean true excludes the disk; a missing key or another type keeps it.
    if (internal.typeId() == QMetaType::Bool && internal.toBool()) return std::nullopt;

    // Stays 0 when neither key holds a usable number, and FlashModel counts such a drive as empty
    // and hides it by default. A Size of 0 stands, without a look at TotalSize.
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
    return USBDrive{id, trimBlanks(name), size};
}

} // namespace

QList<USBDrive> externalDrives(const Runner& diskutil) {
    const auto list = dictionary(diskutil({u"list"_s, u"-plist"_s, u"external"_s, u"physical"_s}));
    if (!list) return {};
    const QVariant whole = list->value(u"WholeDisks"_s);
    if (whole.typeId() != QMetaType::QVariantList) return {};
    QStringList ids;
    for (const QVariant& id : whole.toList()) {
        // One id that is not a string rejects the whole list, before any disk is queried.
        if (id.typeId() != QMetaType::QString) return {};
        ids << id.toString();
    }
    QList<USBDrive> drives;
    for (const QString& id : ids)
        if (auto drive = describe(diskutil, id)) drives.append(*drive);
    return drives;
}

QList<USBDrive> externalDrives() {
    return externalDrives(defaultRunner());
}

std::optional<QByteArray> runTool(const QString& path, const QStringList& arguments) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(path, arguments);
    if (!process.waitForStarted()) return std::nullopt;
    // -1 lifts the default 30-second limit, so a slow tool is not cut off with half its output.
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

Runner defaultRunner() {
    if (const QString tool = qEnvironmentVariable("PV_DISKUTIL"); !tool.isEmpty())
        return [tool](const QStringList& arguments) { return runTool(tool, arguments); };
    // The paths are worked out once, when the runner is made, and captured by value because the
    // runner outlives this call.
    QStringList keepOff;
    if (const auto resources = Platform::resourceFolder()) keepOff << *resources + u"/images"_s;
    // The application's path is known only once an application object exists.
    if (QCoreApplication::instance()) keepOff << QCoreApplication::applicationFilePath();
    return [keepOff](const QStringList& arguments) {
        return Platform::diskUtilityAnswer(arguments, keepOff);
    };
}

bool unmountDisk(const QString& disk) {
    if (const QString tool = qEnvironmentVariable("PV_DISKUTIL"); !tool.isEmpty()) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(tool, {u"unmountDisk"_s, u"force"_s, disk});
        if (!process.waitForStarted()) return false;
        process.waitForFinished(-1);
        // The exit code means something only after a normal exit, so a crashed tool counts as
        // failure.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    return Platform::unmountWholeDisk(disk);
}

} // namespace DiskScanner
