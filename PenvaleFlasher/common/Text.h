// Small text rules that several features share.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace Text {

// What trimBlanks takes away: a line break inside a name read from a device is the device's own
// business, so line breaks go only when asked.
enum class Blanks { spacesAndTabs, withLineBreaks };

// Spaces and tabs removed from both ends; with Blanks::withLineBreaks, CR and LF as well.
QString trimBlanks(const QString& text, Blanks blanks = Blanks::spacesAndTabs);

// The locale's date with the month abbreviated and no weekday, then its short time: "Dec 18,
// 2026 3:40 PM" in American English, "18. Dez. 2026 15:40" in German.
QString abbreviatedDateTime(const QDateTime& when, const QLocale& locale = QLocale());

} // namespace Text
