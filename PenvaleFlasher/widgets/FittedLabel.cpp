#include "widgets/FittedLabel.h"

#include "widgets/Style.h"

FittedLabel::FittedLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void FittedLabel::setWhole(const QString& text) {
    if (text == whole_) return;
    whole_ = text;
    setAccessibleName(text);
    fit();
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void FittedLabel::fit() {
    const QString shown = fitted(whole_, std::max(contentsRect().width(), 1));
    if (shown != text()) setText(shown);
    Style::setPlainToolTip(this, shown == whole_ ? QString() : whole_);
}
