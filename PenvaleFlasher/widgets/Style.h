// The few looks every screen shares: the margins and spacing, the title and text fonts, the
// secondary text colour, and colours given as sRGB components. Sizes are device-independent
// pixels, so a font "of 18 points" is 18 pixels high at every scale factor.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <initializer_list>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Style {

constexpr int margin = 20;  // around every tab's content
constexpr int spacing = 12; // between the items of a tab

// The application's font at this pixel size.
QFont font(int pixels, QFont::Weight weight = QFont::Normal);
inline QFont titleFont() {
    return font(18, QFont::Bold);
}
inline QFont statusFont() {
    return font(12);
}
inline QFont captionFont() {
    return font(11);
}
// The fixed-pitch font at this pixel size.
QFont monospaced(int pixels);

// Every text from outside (a server, a drive, a file) is drawn as it reads, never laid out as
// markup: labels are plain text, tooltips escaped, buttons show an "&" as written.
//
// A label of plain text (never guessed as markup) whose accessible name is its text.
QLabel* label(const QString& text, QWidget* parent = nullptr);
// The label of a field: plain text with the mnemonic key underlined (Alt+key moves focus to
// buddy), its accessible name the text as written. key is the translated key, a letter of text;
// an empty one gives the label no key.
QLabel* fieldLabel(const QString& text, const QString& key, QWidget* buddy,
                   QWidget* parent = nullptr);
// text with an "&" before the first key in it (any case), so the key is its mnemonic; any "&"
// of its own doubled.
QString withMnemonic(const QString& text, QChar key);
// The tooltip that shows text as written: Qt reads a tooltip that looks like markup as markup.
QString plainToolTip(const QString& text);
void setPlainToolTip(QWidget* widget, const QString& text);
// The text a button or tab is given to show text: an "&" there would mark a shortcut.
QString buttonText(const QString& text);
// A name as one row of a list: a line break in it shows as "\n" (and a carriage return as
// "\r"), so one name never reads as two.
QString oneLine(const QString& text);
// A tab's status line, or a note in its style: plain text that wraps, in the status font and the
// secondary colour.
QLabel* statusLabel(QWidget* parent = nullptr, const QString& text = {});
// A tab's title: bold, 18 pixels.
QLabel* title(const QString& text, QWidget* parent = nullptr);
// A tab's column: the margin around it, the spacing between its items, and the title on top.
QVBoxLayout* tabColumn(QWidget* tab, const QString& titleText);
// Tab and Shift+Tab go through the widgets in this order.
void tabOrder(std::initializer_list<QWidget*> widgets);
// A push button showing text as written, whose accessible name is its text.
QPushButton* button(const QString& text, QWidget* parent = nullptr);
// A tab's default button: a plain Return or Enter that reached the tab clicks it while it is
// enabled (a focused button answers first: see the window). True when the key was taken.
bool clickOnReturn(const QKeyEvent* event, QAbstractButton* button);

// Secondary text is the palette's dimmed (placeholder) text colour, so it reads in a light and in
// a dark palette alike. Sets it as the widget's text colour, and again whenever the palette the
// widget inherits changes (a new desktop palette), until setTextColour gives it another.
void makeSecondary(QWidget* widget);
QColor secondaryColour(const QWidget& widget);
// A dark text colour given as a number (the Install tab's notes): used as given while the window
// behind it is light, the secondary colour while it is dark, followed through palette changes.
void setDarkTextColour(QWidget* widget, const QColor& colour);
// The warnings' dark red on a light window; on a dark one the same red lightened until it reads,
// followed through palette changes.
QColor warningColour();
void setWarningColour(QWidget* widget);
// A colour given for a light window as it is; on a dark window, lightened until it has the
// contrast text needs against it (WCAG's 4.5:1).
inline constexpr double readableContrast = 4.5;
QColor readableOn(const QColor& colour, const QColor& window);
// The contrast ratio of two colours, from 1 to 21.
double contrast(const QColor& a, const QColor& b);
// A fixed text colour (a colour given as a number), which stays through palette changes.
void setTextColour(QWidget* widget, const QColor& colour);

// A colour given as sRGB components from 0 to 1.
QColor sRGB(double red, double green, double blue, double alpha = 1);

} // namespace Style
