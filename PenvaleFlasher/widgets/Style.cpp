/*
 * Builds the shared labels, buttons and columns, escapes text for the places where Qt would
 * interpret it, and keeps text colours in step with the palette. The colour setters that track the
 * palette hand a Colouring to startFollowing, which stores it in a Follower and applies it once.
 * After that, each PaletteChange event makes the Follower compute the colour again from the
 * widget's current palette. The contrast functions supply the lightened colours that dark windows
 * need.
 */
#include "widgets/Style.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <optional>

namespace Style {

namespace {

// The text colour a followed widget takes from the palette it inherits.
using Colouring = std::function<QColor(const QPalette&)>;

// Lightness here is HSL, the mean of the largest and smallest component, and exactly 0.5 counts as
// light. readableOn uses the same limit.
bool lightWindow(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() >= 0.5;
}

// The dimmed colour, or a dark colour given as a number while the window behind it is light
// enough for it to read.
Colouring dimmedOr(std::optional<QColor> onLight) {
    return [onLight](const QPalette& palette) {
        if (onLight && lightWindow(palette)) return *onLight;
        return palette.color(QPalette::PlaceholderText);
    };
}

// Relative luminance as WCAG defines it: each sRGB component is made linear, then weighted by how
// bright the eye finds it. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& colour) {
    const auto linear = [](float c) {
        return c <= 0.04045f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// Applies the colour to both text roles. The early return also ends a loop: setPalette sends
// another PaletteChange, the Follower calls back in here, and this second call finds both roles
// already set.
void follow(QWidget* widget, const Colouring& colouring) {
    QPalette palette = widget->palette();
    const QColor colour = colouring(palette);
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
    // While false, palette changes leave the widget's colours alone, so a fixed colour can last.
    // startFollowing turns it on again.
    bool active = true;
    Colouring colouring;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (active && event->type() == QEvent::PaletteChange)
            follow(static_cast<QWidget*>(watched), colouring);
        // The event is only observed; the widget still has to handle it.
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

void startFollowing(QWidget* widget, Colouring colouring) {
    Follower* follower = followerOf(widget);
    follower->active = true;
    // Stored before the first follow(), because the palette change which that call causes is
    // answered with the stored function. The parameter is empty or unspecified after the move, so
    // the next line uses the member.
    follower->colouring = std::move(colouring);
    follow(widget, follower->colouring);
}

} // namespace

QFont font(int pixels, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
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

// The doubling comes first, or the mnemonic's own "&" would be doubled as well. "Save & close"
// with the key c becomes "Save && close" and then "Save && &close". A key that isn't in the text
// leaves it without a mnemonic.
QString withMnemonic(const QString& text, QChar key) {
    QString marked = QString(text).replace(u'&', QStringLiteral("&&"));
    const qsizetype at = marked.indexOf(key, 0, Qt::CaseInsensitive);
    if (at >= 0) marked.insert(at, u'&');
    return marked;
}

QLabel* fieldLabel(const QString& text, const QString& key, QWidget* buddy, QWidget* parent) {
    QLabel* field = label(withMnemonic(text, key.isEmpty() ? QChar() : key.front()), parent);
    // Replaces the name label() took from the marked text, so that a screen reader doesn't get the
    // "&" signs.
    field->setAccessibleName(text);
    field->setBuddy(buddy);
    return field;
}

// Text such as "<b>x</b>" is escaped into markup that displays those very characters, with its
// spaces and line breaks kept. Text that Qt wouldn't take for markup passes through unchanged.
QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

void setPlainToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(plainToolTip(text));
}

QString buttonText(const QString& text) {
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

QString oneLine(const QString& text) {
    if (!text.contains(u'\n') && !text.contains(u'\r')) return text;
    return QString(text)
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
}

QLabel* statusLabel(QWidget* parent, const QString& text) {
    QLabel* status = label(text, parent);
    status->setFont(statusFont());
    status->setWordWrap(true);
    makeSecondary(status);
    return status;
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

void tabOrder(std::initializer_list<QWidget*> widgets) {
    // Each widget is linked to its successor: A, B, C gives A to B, then B to C. The links must be
    // made in this order to form one chain.
    for (auto it = widgets.begin(); it + 1 < widgets.end(); ++it)
        QWidget::setTabOrder(*it, *(it + 1));
}

QPushButton* button(const QString& text, QWidget* parent) {
    auto* push = new QPushButton(buttonText(text), parent);
    push->setAccessibleName(text);
    return push;
}

bool clickOnReturn(const QKeyEvent* event, QAbstractButton* button) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries KeypadModifier, so that one is ignored; Shift, Ctrl
    // or Alt still make the key not plain.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!returnKey || !plain || !button->isEnabled()) return false;
    button->click();
    return true;
}

QColor secondaryColour(const QWidget& widget) {
    return widget.palette().color(QPalette::PlaceholderText);
}

void makeSecondary(QWidget* widget) {
    startFollowing(widget, dimmedOr(std::nullopt));
}

void setDarkTextColour(QWidget* widget, const QColor& colour) {
    startFollowing(widget, dimmedOr(colour));
}

// The 0.05 keeps the divisor above zero and sets the range: black on white gives 1.05 / 0.05 = 21,
// and equal colours give 1. The order of the arguments doesn't matter.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& window) {
    if (window.lightnessF() >= 0.5) return colour;
    // Lighter in small steps, keeping its hue and saturation, until it reads.
    QColor lighter = colour;
    // Each pass adds 0.02 to the lightness, capped at 1, so the loop ends at white at the latest,
    // whatever contrast that gives. A colour that already reads is returned unchanged.
    for (float lightness = colour.lightnessF();
         lightness < 1 && contrast(lighter, window) < readableContrast;) {
        lightness = std::min(lightness + 0.02f, 1.0f);
        lighter = QColor::fromHslF(colour.hslHueF(), colour.hslSaturationF(), lightness);
    }
    return lighter;
}

QColor warningColour() {
    return sRGB(176.0 / 255, 0, 32.0 / 255);
}

void setWarningColour(QWidget* widget) {
    startFollowing(widget, [](const QPalette& palette) {
        // The window colour is read at each call, so a switch between light and dark picks the red
        // anew.
        return readableOn(warningColour(), palette.color(QPalette::Window));
    });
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
