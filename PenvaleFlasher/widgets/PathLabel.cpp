#include "widgets/PathLabel.h"

#include "widgets/Style.h"

#include <QFontMetrics>

PathLabel::PathLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void PathLabel::setPath(const QString& path) {
    if (path == path_ && !text().isEmpty()) return;
    path_ = path;
    Style::setPlainToolTip(this, path);
    setAccessibleDescription(path);
    elide();
}

QSize PathLabel::minimumSizeHint() const {
    // As narrow as a few characters: the layout decides the width, the text gives way.
    return {fontMetrics().horizontalAdvance(QStringLiteral("M…M")),
            QLabel::minimumSizeHint().height()};
}

void PathLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void PathLabel::elide() {
    const QString shown = fontMetrics().elidedText(path_, Qt::ElideMiddle, std::max(width(), 1));
    if (shown != text()) setText(shown);
}
