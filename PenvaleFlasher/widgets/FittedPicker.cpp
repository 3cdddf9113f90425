/*
 * Fills a combo box from a list of entries and paints a shortened form of the current one on its
 * closed face. setEntries stores each entry's kept end in a role of its own, shownText reads it
 * back and fits the text to room(), and paintEvent hands the result to the style. The items
 * themselves stay whole.
 */
#include "widgets/FittedPicker.h"

#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

constexpr int keptEndRole = Qt::UserRole + 1;

} // namespace

FittedPicker::FittedPicker(QWidget* parent)
    : QComboBox(parent) {
    // This policy sizes the box from the minimum length set next, not from its longest entry.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(usualCharacters);
}

void FittedPicker::setEntries(const QList<Entry>& entries, int current) {
    // Filling the box moves the current index, and listeners would take that for a choice.
    const QSignalBlocker quiet(this);
    bool same = count() == entries.size();
    for (int i = 0; same && i < count(); i++)
        same = entries[i] == Entry{itemText(i), itemData(i, keptEndRole).toString(), itemData(i)};
    if (!same) {
        clear();
        for (const Entry& entry : entries) {
            addItem(entry.text, entry.data);
            setItemData(count() - 1, entry.keptEnd, keptEndRole);
        }
    }
    // Needed after a refill too, since the first item added to an empty combo box becomes current.
    setCurrentIndex(current);
}

int FittedPicker::indexOf(const QList<Entry>& entries, const QVariant& data) {
    for (qsizetype i = 0; i < entries.size(); i++)
        if (entries[i].data == data) return int(i);
    return -1;
}

int FittedPicker::room() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return std::max(field.width() - 2, 0); // the style's label inset
}

QString FittedPicker::shownText() const {
    const QString whole = currentText();
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(whole) <= room()) return whole;
    QString kept = currentData(keptEndRole).toString();
    // Without this check, cutting by the kept end's length could drop unrelated characters.
    if (!whole.endsWith(kept)) kept.clear();
    const QString front = whole.left(whole.size() - kept.size());
    // With 150 pixels of room and a kept end of 60, the front gets 90.
    const int left = room() - metrics.horizontalAdvance(kept);
    return metrics.elidedText(front, Qt::ElideRight, std::max(left, 0)) + kept;
}

void FittedPicker::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
