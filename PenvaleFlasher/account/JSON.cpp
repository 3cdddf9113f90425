#include "account/JSON.h"

#include "common/Text.h"

namespace {

// From just after the opening quote: up to the next unescaped quote, or the end of the text.
QString readString(const QString& json, qsizetype i) {
    QString out;
    while (i < json.size()) {
        const QChar c = json[i];
        if (c == u'"') break;
        if (c == u'\\' && i + 1 < json.size()) {
            out += json[i + 1];
            i += 2;
            continue;
        }
        out += c; // a backslash as the very last character stays
        ++i;
    }
    return out;
}

QString readBare(const QString& json, qsizetype i) {
    qsizetype end = i;
    while (end < json.size() && json[end] != u',' && json[end] != u'}' && json[end] != u']') ++end;
    return Text::trimBlanks(json.mid(i, end - i));
}

} // namespace

QString JSON::field(const QString& json, const QString& name) {
    const QString quoted = u'"' + name + u'"';
    const qsizetype at = json.indexOf(quoted);
    if (at < 0) return {};
    const qsizetype colon = json.indexOf(u':', at + quoted.size());
    if (colon < 0) return {};
    qsizetype i = colon + 1;
    while (i < json.size() && json[i] == u' ') ++i;
    if (i >= json.size()) return {};
    return json[i] == u'"' ? readString(json, i + 1) : readBare(json, i);
}
