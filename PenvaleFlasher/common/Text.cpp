#include "common/Text.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Text {

QString trimBlanks(const QString& text, Blanks blanks) {
    const bool lineBreaksToo = blanks == Blanks::withLineBreaks;
    const auto strip = [lineBreaksToo](QChar c) {
        return c == u' ' || c == u'\t' || (lineBreaksToo && (c == u'\n' || c == u'\r'));
    };
    qsizetype start = 0, end = text.size();
    while (start < end && strip(text[start])) start++;
    while (end > start && strip(text[end - 1])) end--;
    return text.mid(start, end - start);
}

QString abbreviatedDateTime(const QDateTime& when, const QLocale& locale) {
    // QLocale has no name for the abbreviated style: its long date without the weekday (and
    // whatever separates the weekday from the rest), the month's name shortened.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(u"d{4}[^dMy]*"_s));
    format.replace(QRegularExpression(u"M{4}"_s), u"MMM"_s);
    const QString date = locale.toString(when.date(), format.trimmed());
    return date + u' ' + locale.toString(when.time(), QLocale::ShortFormat);
}

} // namespace Text
