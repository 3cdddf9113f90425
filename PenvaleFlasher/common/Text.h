// Small text rules that several features share.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace Text {

// Spaces and tabs removed from both ends; with lineBreaksToo, CR and LF as well. A line break
// inside a name read from a device is the device's own business, so that is a choice.
QString trimBlanks(const QString& text, bool lineBreaksToo = false);

// The locale's date with the month abbreviated and no weekday, then its short time: "Dec 18,
// 2026 3:40 PM" in American English, "18. Dez. 2026 15:40" in German.
QString abbreviatedDateTime(const QDateTime& when, const QLocale& locale = QLocale());

} // namespace Text
