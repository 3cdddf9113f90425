/*
 * Converts between XML property-list text and QVariant trees by recursion. parse() checks the
 * plist wrapper, then readValue() picks a reader by element name, and readDict() and readArray()
 * call it back for their contents, one level deeper. readValue() starts at a start element and, on
 * success, ends at the matching end element; the container loops need this to find the next
 * sibling. A failure at any level makes the whole parse give none. write() goes the other way
 * through writeValue(), which picks the element from the variant's type.
 */
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace PropertyList {

namespace {

// Deep enough for any real listing; a hostile one cannot exhaust the stack.
constexpr int maxDepth = 64;

std::optional<QVariant> readValue(QXmlStreamReader& xml, int depth);

std::optional<QVariant> readDict(QXmlStreamReader& xml, int depth) {
    QVariantMap dict;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key"_s) return std::nullopt;
        const QString key = xml.readElementText();
        // A key needs a value element after it, so a dict that ends right after a key is refused.
        if (xml.hasError() || !xml.readNextStartElement()) return std::nullopt;
        auto value = readValue(xml, depth + 1);
        if (!value) return std::nullopt;
        // A repeated key keeps its last value, because insert() replaces the earlier one.
        dict.insert(key, *value);
    }
    // The loop ends in the same way at the closing tag and on malformed XML; only hasError() tells
    // them apart.
    return xml.hasError() ? std::nullopt : std::optional<QVariant>(dict);
}

std::optional<QVariant> readArray(QXmlStreamReader& xml, int depth) {
    QVariantList array;
    while (xml.readNextStartElement()) {
        auto value = readValue(xml, depth + 1);
        if (!value) return std::nullopt;
        array.append(*value);
    }
    return xml.hasError() ? std::nullopt : std::optional<QVariant>(array);
}

std::optional<QVariant> readInteger(const QString& text) {
    bool ok = false;
    const QString digits = text.trimmed();
    // Signed is tried first, so 9223372036854775807 comes back as qint64, while
    // 9223372036854775808 overflows it and comes back as quint64. 18446744073709551616 fits
    // neither and gives none.
    if (const qint64 value = digits.toLongLong(&ok); ok) return QVariant(value);
    if (const quint64 value = digits.toULongLong(&ok); ok) return QVariant(value);
    return std::nullopt;
}

// At a start element; leaves the reader at its end element.
std::optional<QVariant> readValue(QXmlStreamReader& xml, int depth) {
    // The outermost value has depth 0, so a value at depth 64 is still read and one at 65 fails
    // the parse.
    if (depth > maxDepth) return std::nullopt;
    const QStringView name = xml.name();
    if (name == u"dict"_s) return readDict(xml, depth);
    if (name == u"array"_s) return readArray(xml, depth);
    if (name == u"true"_s || name == u"false"_s) {
        const bool value = name == u"true"_s;
        xml.skipCurrentElement();
        return xml.hasError() ? std::nullopt : std::optional<QVariant>(value);
    }
    // Copied because name is a view into the reader, which readElementText() moves on.
    const QString kind = name.toString();
    // A child element inside a text value raises a reader error here, so such a value is refused.
    const QString text = xml.readElementText();
    if (xml.hasError()) return std::nullopt;
    if (kind == u"string"_s) return QVariant(text);
    if (kind == u"integer"_s) return readInteger(text);
    if (kind == u"real"_s) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    // Decoding skips characters outside the base64 alphabet, so wrapped and indented data reads
    // correctly.
    if (kind == u"data"_s) return QVariant(QByteArray::fromBase64(text.toLatin1()));
    if (kind == u"date"_s) {
        const QDateTime when = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        return when.isValid() ? std::optional<QVariant>(when) : std::nullopt;
    }
    return std::nullopt;
}

void writeValue(QXmlStreamWriter& xml, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        xml.writeStartElement(u"dict"_s);
        const QVariantMap dict = value.toMap();
        // QVariantMap iterates in key order, so the output does not depend on the order of
        // insertion.
        for (auto it = dict.begin(); it != dict.end(); ++it) {
            xml.writeTextElement(u"key"_s, it.key());
            writeValue(xml, it.value());
        }
        xml.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
        xml.writeStartElement(u"array"_s);
        for (const QVariant& item : value.toList()) writeValue(xml, item);
        xml.writeEndElement();
        break;
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? u"true"_s : u"false"_s);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        xml.writeTextElement(u"integer"_s, QString::number(value.toLongLong()));
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        xml.writeTextElement(u"integer"_s, QString::number(value.toULongLong()));
        break;
    case QMetaType::Double:
        // Seventeen significant digits are enough for a finite double to read back unchanged.
        xml.writeTextElement(u"real"_s, QString::number(value.toDouble(), 'g', 17));
        break;
    case QMetaType::QByteArray:
        xml.writeTextElement(u"data"_s, QString::fromLatin1(value.toByteArray().toBase64()));
        break;
    case QMetaType::QDateTime:
        // Converted to UTC so that the text carries a Z; this format drops milliseconds.
        xml.writeTextElement(u"date"_s, value.toDateTime().toUTC().toString(Qt::ISODate));
        break;
    default:
        xml.writeTextElement(u"string"_s, value.toString());
        break;
    }
}

} // namespace

std::optional<QVariant> parse(QByteArrayView text) {
    const QByteArray bytes = text.toByteArray();
    QXmlStreamReader xml(bytes);
    // Moving to the first start element also passes over the XML declaration and a DOCTYPE.
    if (!xml.readNextStartElement() || xml.name() != u"plist"_s) return std::nullopt;
    if (!xml.readNextStartElement()) return std::nullopt; // an empty <plist/>
    auto value = readValue(xml, 0);
    if (!value) return std::nullopt;
    // Nothing but the end of <plist> may follow.
    if (xml.readNextStartElement() || xml.hasError()) return std::nullopt;
    return value;
}

QByteArray write(const QVariant& value) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(u"plist"_s);
    xml.writeAttribute(u"version"_s, u"1.0"_s);
    writeValue(xml, value);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace PropertyList
