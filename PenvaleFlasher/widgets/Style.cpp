#include "widgets/Style.h"

#include "history/DiffLine.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace Style {

namespace {

// Sets the dimmed colour as the text colour, from the palette the widget inherits.
void dim(QWidget* widget) {
    QPalette palette = widget->palette();
    const QColor dimmed = palette.color(QPalette::PlaceholderText);
    if (palette.color(QPalette::WindowText) == dimmed && palette.color(QPalette::Text) == dimmed)
        return;
    palette.setColor(QPalette::WindowText, dimmed);
    palette.setColor(QPalette::Text, dimmed);
    widget->setPalette(palette);
}

// Keeps a secondary widget dimmed when the palette it inherits changes: the text roles it sets
// itself would otherwise keep the old palette's colour.
class Dimmer : public QObject {
public:
    using QObject::QObject;
    bool active = true;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (active && event->type() == QEvent::PaletteChange) dim(static_cast<QWidget*>(watched));
        return false;
    }
};

Dimmer* dimmerOf(QWidget* widget) {
    return widget->findChild<Dimmer*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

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

QVBoxLayout* tabColumn(QWidget* tab, const QString& titleText) {
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    column->addWidget(title(titleText, tab));
    return column;
}

QPushButton* button(const QString& text, QWidget* parent) {
    auto* push = new QPushButton(text, parent);
    push->setAccessibleName(text);
    return push;
}

QColor secondaryColour(const QWidget& widget) {
    return widget.palette().color(QPalette::PlaceholderText);
}

void makeSecondary(QWidget* widget) {
    Dimmer* dimmer = dimmerOf(widget);
    if (!dimmer) {
        dimmer = new Dimmer(widget);
        widget->installEventFilter(dimmer);
    }
    dimmer->active = true;
    dim(widget);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    if (Dimmer* dimmer = dimmerOf(widget)) dimmer->active = false;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QColor sRGB(double red, double green, double blue, double alpha) {
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

QColor colourOf(const LineColour& colour) {
    return sRGB(colour.red, colour.green, colour.blue, colour.alpha);
}

} // namespace Style
