// The XML property-list format that disk utilities print: dictionaries, arrays, strings,
// integers, reals, booleans, data and dates, as QVariant values (QVariantMap, QVariantList,
// QString, qint64 or quint64, double, bool, QByteArray, QDateTime).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

#include <optional>

namespace PropertyList {

// The value inside <plist>; none when the text is not a well-formed property list.
std::optional<QVariant> parse(QByteArrayView xml);

// The XML form of a value built from the types above.
QByteArray write(const QVariant& value);

} // namespace PropertyList
