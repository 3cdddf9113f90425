/*
 * Shows as much of a text as the label's width allows while keeping the whole text aside. A new
 * text and a resize both end in fit(), which has fitted() cut the whole text afresh, so widening
 * the label brings back what was cut. The tooltip and the accessible name or description carry the
 * whole text.
 */
#include "widgets/FittedLabel.h"

#include "widgets/Style.h"

#include <QFontMetrics>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool oneLine(FittedLabel::Fit fit) {
    return fit == FittedLabel::Fit::end || fit == FittedLabel::Fit::middle;
}

QString middleShortened(const QString& text, const QFontMetrics& metrics, int room) {
    return metrics.horizontalAdvance(text) <= room
               ? text
               : metrics.elidedText(text, Qt::ElideMiddle, room);
}

// Each word of line that is wider than room shortened in its middle; the blanks kept.
QString wordsFitted(const QString& line, const QFontMetrics& metrics, int room) {
    static const QRegularExpression blanks(u"\\s+"_s);
    QString fitted;
    qsizetype at = 0;
    // For "ab  cd" the loop adds "ab" and the two blanks and moves at to 4; the word after the
    // last blank, "cd", is added by the return.
    for (const QRegularExpressionMatch& blank : blanks.globalMatch(line)) {
        fitted += middleShortened(line.mid(at, blank.capturedStart() - at), metrics, room) +
                  blank.captured();
        at = blank.capturedEnd();
    }
    return fitted + middleShortened(line.mid(at), metrics, room);
}

} // namespace

FittedLabel::FittedLabel(Fit fit, QWidget* parent, Whole whole)
    : QLabel(parent)
    , fit_(fit)
    , wholeIs_(whole) {
    setTextFormat(Qt::PlainText);
    setWordWrap(!oneLine(fit));
    // Ignored keeps the width of the shown text from steering the layout, since that text is
    // itself cut to the width given.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(!oneLine(fit));
    setSizePolicy(policy);
}

void FittedLabel::setWhole(const QString& text) {
    // An empty label goes on even when the text is unchanged, so a first call with an empty text
    // still sets the accessible text.
    if (text == whole_ && !this->text().isEmpty()) return;
    whole_ = text;
    if (wholeIs_ == Whole::name)
        setAccessibleName(text);
    else
        setAccessibleDescription(text);
    fit();
}

QSize FittedLabel::minimumSizeHint() const {
    if (!oneLine(fit_)) return QLabel::minimumSizeHint();
    // One line can shrink to a letter, the ellipsis and a letter.
    return {fontMetrics().horizontalAdvance(u"M…M"_s), QLabel::minimumSizeHint().height()};
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

QString FittedLabel::fitted(int room) const {
    const QFontMetrics metrics = fontMetrics();
    switch (fit_) {
    case Fit::end:
        // A message from the writer is one line; should one ever hold a break, it stays one.
        return metrics.elidedText(QString(whole_).replace(u'\n', u' '), Qt::ElideRight, room);
    case Fit::middle:
        return metrics.elidedText(whole_, Qt::ElideMiddle, room);
    case Fit::wrapped:
    case Fit::firstLineWraps:
        break;
    }
    // A pixel to spare, so a line measured to fit is never wrapped by rounding.
    const int inside = std::max(room - 1, 1);
    QStringList shown = whole_.split(u'\n');
    for (qsizetype i = 0; i < shown.size(); i++) {
        // With firstLineWraps, "a b\nc d" may wrap between a and b, while "c d" is cut in its
        // middle as one piece.
        const bool wraps = i == 0 || fit_ == Fit::wrapped;
        shown[i] = wraps ? wordsFitted(shown[i], metrics, inside)
                         : middleShortened(shown[i], metrics, inside);
    }
    return shown.join(u'\n');
}

void FittedLabel::fit() {
    const QString shown = fitted(std::max(contentsRect().width(), 1));
    // Setting an unchanged text is skipped, as setText can start another layout pass and so
    // another resize.
    if (shown != text()) setText(shown);
    const bool always = wholeIs_ == Whole::description;
    // A name label gets a tooltip only when the shown text differs from the whole, which a line
    // break replaced by a blank also causes.
    Style::setPlainToolTip(this, always || shown != whole_ ? whole_ : QString());
}
