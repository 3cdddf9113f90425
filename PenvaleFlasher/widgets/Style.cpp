#include "widgets/Style.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace Style {

namespace {

// The text colour a followed widget takes from the palette it inherits: the dimmed colour, or a
// dark colour given as a number while the window behind it is light enough for it to read.
QColor followedColour(const QPalette& palette, const std::optional<QColor>& onLight) {
    if (onLight && palette.color(QPalette::Window).lightnessF() >= 0.5) return *onLight;
    return palette.color(QPalette::PlaceholderText);
}

void follow(QWidget* widget, const std::optional<QColor>& onLight) {
    QPalette palette = widget->palette();
    const QColor colour = followedColour(palette, onLight);
    if (palette.color(QPalette::WindowText) == colour && palette.color(QPalette::Text) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// Sets a followed widget's text colour again when the palette it inherits changes: the text
// roles it sets itself would otherwise keep the old palette's colour.
class Follower : public QObject {
public:
    using QObject::QObject;
    bool active = true;
    std::optional<QColor> onLight;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (active && event->type() == QEvent::PaletteChange)
            follow(static_cast<QWidget*>(watched), onLight);
        return false;
    }
};

Follower* followerOf(QWidget* widget) {
    Follower* follower = widget->findChild<Follower*>(QString(), Qt::FindDirectChildrenOnly);
    if (!follower) {
        follower = new Follower(widget);
        widget->installEventFilter(follower);
    }
    return follower;
}

void startFollowing(QWidget* widget, const std::optional<QColor>& onLight) {
    Follower* follower = followerOf(widget);
    follower->active = true;
    follower->onLight = onLight;
    follow(widget, onLight);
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

QLabel* label(const QString& text, QWidget* parent) {
    auto* plain = new QLabel(text, parent);
    plain->setTextFormat(Qt::PlainText);
    plain->setAccessibleName(text);
    return plain;
}

QLabel* title(const QString& text, QWidget* parent) {
    QLabel* heading = label(text, parent);
    heading->setFont(titleFont());
    return heading;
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

bool clickOnReturn(const QKeyEvent* event, QAbstractButton* button) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!returnKey || !plain || !button->isEnabled()) return false;
    button->click();
    return true;
}

QColor secondaryColour(const QWidget& widget) {
    return widget.palette().color(QPalette::PlaceholderText);
}

void makeSecondary(QWidget* widget) {
    startFollowing(widget, std::nullopt);
}

void setDarkTextColour(QWidget* widget, const QColor& colour) {
    startFollowing(widget, colour);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    if (auto* follower = widget->findChild<Follower*>(QString(), Qt::FindDirectChildrenOnly))
        follower->active = false;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QColor sRGB(double red, double green, double blue, double alpha) {
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

} // namespace Style
