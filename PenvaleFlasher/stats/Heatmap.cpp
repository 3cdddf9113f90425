/*
 * Draws a run of days as a grid of shaded cells, seven to a column, with tooltips and keyboard
 * movement. New days go through rebuild(), which lays out the cells and collects the distinct
 * shades; makeStamps() turns each shade into a small pixmap that painting copies for the cells of
 * that shade. A cell's place in the list is its distance in days from the first one shown, and
 * lookup by day, by point and by arrow key all rest on that. Cell rectangles are kept relative to
 * the grid and moved by origin() when used.
 */
#include "stats/Heatmap.h"

#include "pv_core.h"
#include "widgets/Style.h"

#include <QDate>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A column holds seven consecutive days, so each row stays on one weekday; the top row is the
// weekday of the first day shown, whichever that is.
constexpr int rows = 7;
constexpr int pitch = Heatmap::cellSize + Heatmap::cellGap;
constexpr qreal radius = 2;

} // namespace

Heatmap::Heatmap(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"heatmap"_s);
    setAccessibleName(tr("Heatmap"));
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

// The shade follows the share of the peak, upper bounds included: with a peak of 1000, 250 words
// get the lightest blue, 251 the next, 801 the darkest. Raising the peak to at least 1 avoids a
// division by zero.
QColor Heatmap::shade(uint32_t words, uint32_t peak) {
    if (words == 0) return Style::sRGB(0.88, 0.88, 0.88);
    const double ratio = double(words) / double(std::max<uint32_t>(peak, 1));
    if (ratio <= 0.25) return Style::sRGB(0.69, 0.80, 0.89);
    if (ratio <= 0.5) return Style::sRGB(0.42, 0.65, 0.82);
    if (ratio <= 0.8) return Style::sRGB(0.17, 0.46, 0.71);
    return Style::sRGB(0.06, 0.29, 0.52);
}

void Heatmap::setDays(const QList<DayRow>& days) {
    // The tab hands the days over on every change of its model; the same days keep the cells
    // and the keyboard's place.
    if (days == days_) return;
    days_ = days;
    rebuild();
}

// Starts from nothing each time, since the keyboard's place and the shade numbers are indices into
// the lists being replaced.
void Heatmap::rebuild() {
    const QList<DayRow>& days = days_;
    cells_.clear();
    shades_.clear();
    stamps_.clear();
    stampScale_ = 0;
    current_ = -1;
    start_ = 0;
    columns_ = 0;
    if (days.isEmpty()) {
        // With no cells there is nothing for the keyboard to move over, so the widget leaves the
        // tab order.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleDescription(emptyText());
        updateGeometry();
        update();
        return;
    }

    QHash<uint32_t, uint32_t> words;
    uint32_t peak = 1;
    // The peak is taken over all the rows handed in, even those before the first day shown. Should
    // a day occur twice, its later row gives the cell's words.
    for (const DayRow& row : days) {
        words.insert(row.day, row.words);
        peak = std::max(peak, row.words);
    }
    // The list is expected in ascending order, as its last entry sets the end of the grid. Once
    // that day number is large enough the grid spans exactly shownDays days, recorded or not;
    // below that it starts at the first entry, which also keeps the unsigned subtraction from
    // wrapping.
    const uint32_t last = days.last().day;
    start_ = last >= uint32_t(shownDays) + 1 ? last - (shownDays - 1) : days.first().day;
    // A list out of order would put its first entry after its last; show the last day alone.
    start_ = std::min(start_, last);
    // Ten days differ by 9 from first to last: 9 / 7 + 1 = 2 columns, 14 cells, the last 4 of them
    // not shown.
    columns_ = int((last - start_) / rows) + 1;

    uint32_t written = 0;
    cells_.reserve(size_t(columns_) * rows);
    for (int column = 0; column < columns_; column++) {
        for (int row = 0; row < rows; row++) {
            // 64 bits: the cells after a last day near the top of the range must not wrap.
            const uint64_t day = uint64_t(start_) + uint64_t(column) * rows + uint64_t(row);
            Cell cell;
            cell.rect = QRectF(column * pitch, row * pitch, cellSize, cellSize);
            cell.shown = day <= last;
            if (cell.shown) {
                cell.day = uint32_t(day);
                cell.words = words.value(cell.day, 0);
                const QColor colour = shade(cell.words, peak);
                // Cells share an index into the few distinct shades, so a linear search is enough.
                // The stamps are made in the same order and are found by the same index.
                auto known = std::find(shades_.begin(), shades_.end(), colour);
                if (known == shades_.end()) known = shades_.insert(shades_.end(), colour);
                cell.shade = int(known - shades_.begin());
                if (cell.words > 0) written++;
            }
            // Cells past the last day are stored too, which keeps column * rows + row valid for
            // the whole grid.
            cells_.push_back(cell);
        }
    }

    const uint32_t shown = last - start_ + 1;
    setAccessibleDescription(
        (shown == 1 ? tr("1 day shown, from %1 to %2; written on %3 of them; the most words in a "
                         "day: %4.")
                    : tr("%n days shown, from %1 to %2; written on %3 of them; the most words in a "
                         "day: %4.",
                         nullptr, int(shown)))
            .arg(dateText(start_), dateText(last), QString::number(written),
                 QString::number(peak)));
    makeStamps(devicePixelRatioF());
    setFocusPolicy(Qt::TabFocus);
    updateGeometry();
    update();
}

// Also called from painting when the scale differs. It replaces the pixmaps and leaves shades_
// alone, so the indices held by the cells stay good.
void Heatmap::makeStamps(qreal scale) {
    stamps_.clear();
    for (const QColor& colour : shades_) {
        // Rounded up, so that a fractional scale does not cut off the edge of a cell.
        const int pixels = int(std::ceil(cellSize * scale));
        QPixmap stamp(pixels, pixels);
        stamp.setDevicePixelRatio(scale);
        stamp.fill(Qt::transparent);
        QPainter painter(&stamp);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The empty days' grey is given for a light window; a dark one gets a grey that reads.
        const bool empty = colour == shade(0, 1);
        painter.setBrush(empty ? Style::readableOn(colour, palette().color(QPalette::Window))
                               : colour);
        painter.drawRoundedRect(QRectF(0, 0, cellSize, cellSize), radius, radius);
        stamps_.push_back(stamp);
    }
    stampScale_ = scale;
}

// In widget coordinates, or nothing for a day outside the grid. With a first day of 100, day 109
// has index 9, which is column 1, row 2.
std::optional<QRectF> Heatmap::cellOf(uint32_t day) const {
    if (cells_.empty() || day < start_) return std::nullopt;
    const uint64_t index = uint64_t(day) - start_;
    if (index >= cells_.size() || !cells_[size_t(index)].shown) return std::nullopt;
    return cells_[size_t(index)].rect.translated(origin());
}

QSizeF Heatmap::gridSize() const {
    if (columns_ == 0) return {};
    // The last column and row have no gap after them, so one gap is taken off each way.
    return {qreal(columns_ * pitch - cellGap), qreal(rows * pitch - cellGap)};
}

// The grid sits at the leading edge, centred in the height; whole pixels keep the cells sharp.
QPointF Heatmap::origin() const {
    return {0, qreal((height() - int(gridSize().height())) / 2)};
}

QSize Heatmap::sizeHint() const {
    return minimumSizeHint();
}

// The grid's width is the minimum as well as the preferred width, so a layout is asked not to cut
// columns off; the empty text takes that part when there are no days.
QSize Heatmap::minimumSizeHint() const {
    const int width = cells_.empty()
                          ? QFontMetrics(Style::statusFont()).horizontalAdvance(emptyText())
                          : int(gridSize().width());
    return {width, fixedHeight};
}

const Heatmap::Cell* Heatmap::cellAt(QPointF point) const {
    const QPointF p = point - origin();
    // Checked before dividing: integer division rounds towards zero, so a point just left of or
    // above the grid would otherwise count as column or row 0.
    if (p.x() < 0 || p.y() < 0) return nullptr;
    const int column = int(p.x()) / pitch, row = int(p.y()) / pitch;
    if (column >= columns_ || row >= rows) return nullptr;
    const Cell& cell = cells_[size_t(column * rows + row)];
    // The gaps between cells belong to none.
    return cell.shown && cell.rect.contains(p) ? &cell : nullptr;
}

QString Heatmap::dateText(uint32_t day) {
    int32_t year = 0, month = 0, mday = 0;
    pv_day_to_ymd(day, &year, &month, &mday);
    return QLocale().toString(QDate(year, month, mday), tr("ddd d MMM yyyy", "date format"));
}

QString Heatmap::dayText(uint32_t day, uint32_t words) {
    // One word has a text of its own because, with no translation loaded, %n merely inserts the
    // number and the wording stays plural.
    return (words == 1 ? tr("%1: 1 word") : tr("%1: %n words", nullptr, int(words)))
        .arg(dateText(day));
}

bool Heatmap::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const Cell* cell = cellAt(help->pos())) {
            // The rectangle ties the tip to its cell: it goes away once the pointer leaves that
            // area.
            QToolTip::showText(help->globalPos(), dayText(cell->day, cell->words), this,
                               cell->rect.translated(origin()).toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void Heatmap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (cells_.empty()) {
        painter.setFont(Style::statusFont());
        painter.setPen(Style::secondaryColour(*this));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, emptyText());
        return;
    }
    // A grab or a move to another screen may paint at another scale than the stamps were made for.
    const qreal scale = painter.device()->devicePixelRatioF();
    if (scale != stampScale_) makeStamps(scale);
    const QPointF at = origin();
    for (const Cell& cell : cells_)
        if (cell.shown) painter.drawPixmap(cell.rect.topLeft() + at, stamps_[size_t(cell.shade)]);

    // Drawn after the cells, one unit outside the current one, so that its neighbours do not cover
    // the ring.
    if (hasFocus() && current_ >= 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(cells_[size_t(current_)].rect.translated(at).adjusted(-1, -1, 1, 1),
                                radius + 1, radius + 1);
    }
}

// An index off the grid or on a cell not shown changes nothing, so a key pressed at the edge
// leaves the current day where it is.
void Heatmap::moveTo(qsizetype index) {
    if (index < 0 || index >= qsizetype(cells_.size()) || !cells_[size_t(index)].shown) return;
    current_ = index;
    const Cell& cell = cells_[size_t(index)];
    const QRect area = cell.rect.translated(origin()).toAlignedRect();
    QToolTip::showText(mapToGlobal(area.bottomLeft()), dayText(cell.day, cell.words), this, area);
    update();
}

void Heatmap::keyPressEvent(QKeyEvent* event) {
    // The most recent day is where the keyboard starts.
    qsizetype last = qsizetype(cells_.size()) - 1;
    while (last >= 0 && !cells_[size_t(last)].shown) last--;
    // Until a day is chosen, arrows count from the last one shown: Left then goes a week back from
    // it.
    const qsizetype here = current_ >= 0 ? current_ : last;
    switch (event->key()) {
    case Qt::Key_Left:
        moveTo(here - rows);
        break;
    case Qt::Key_Right:
        moveTo(here + rows);
        break;
    // The list runs down each column in turn, so Up from the top of a column reaches the bottom of
    // the one before, and Down from the bottom the top of the next.
    case Qt::Key_Up:
        moveTo(here - 1);
        break;
    case Qt::Key_Down:
        moveTo(here + 1);
        break;
    case Qt::Key_Home:
        moveTo(0);
        break;
    case Qt::Key_End:
        moveTo(last);
        break;
    default:
        QWidget::keyPressEvent(event);
        // Other keys leave here, so they do not select a day.
        return;
    }
    // Reached with no day chosen when the first move was refused, such as Right from the last day;
    // the last day is then taken. On an empty grid last is -1 and moveTo() refuses it too.
    if (current_ < 0) moveTo(last);
}

void Heatmap::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    stampScale_ = 0; // made again at the next paint, in the new window colour
    update();
}

void Heatmap::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

// The current day is kept, so the keyboard resumes there when focus returns; the tip goes, as it
// may have been opened by a key and not by the pointer.
void Heatmap::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    QToolTip::hideText();
    update();
}
