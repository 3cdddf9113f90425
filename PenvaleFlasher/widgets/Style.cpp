#include "widgets/Style.h"

#include "history/DiffLine.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>

namespace Style {

QFont font(int pixels, bool bold) {
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont monospaced(int pixels) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixels);
    return f;
}

QLabel* title(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(titleFont());
    label->setAccessibleName(text);
    return label;
}

QColor secondaryColour(const QWidget& widget) {
    return widget.palette().color(QPalette::PlaceholderText);
}

void makeSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    const QColor dimmed = palette.color(QPalette::PlaceholderText);
    palette.setColor(QPalette::WindowText, dimmed);
    palette.setColor(QPalette::Text, dimmed);
    widget->setPalette(palette);
}

QColor sRGB(double red, double green, double blue, double alpha) {
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

QColor colourOf(const LineColour& colour) {
    return sRGB(colour.red, colour.green, colour.blue, colour.alpha);
}

} // namespace Style
