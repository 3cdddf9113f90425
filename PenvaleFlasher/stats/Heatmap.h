// The recent writing days as a grid of small squares, one column per week counted from the first
// day shown (not aligned to weekdays), darker for more words. Paints itself from a day list;
// everything a paint needs is worked out when the days are set. A cell tells its date and words
// when hovered, or when reached with the arrow keys once the heatmap has the focus.
#pragma once

#include "drives/DayRow.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class Heatmap : public QWidget {
    Q_OBJECT

public:
    explicit Heatmap(QWidget* parent = nullptr);

    // days ascending by day number, as the core keeps them.
    void setDays(const QList<DayRow>& days);

    // The colour of a day with this many words when the busiest day had peak.
    static QColor shade(uint32_t words, uint32_t peak);

    static constexpr int cellSize = 9;
    static constexpr int cellGap = 2;
    static constexpr int shownDays = 280; // 40 columns of 7
    static constexpr int fixedHeight = 92;

    static QString emptyText() { return tr("No writing days recorded yet."); }

    // Where day is drawn, in the widget's coordinates; none when it is not shown.
    std::optional<QRectF> cellOf(uint32_t day) const;
    // The first day shown and the number of columns (0 without days).
    uint32_t start() const { return start_; }
    int columns() const { return columns_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Cell {
        QRectF rect;   // relative to the grid's top-left corner
        int shade = 0; // index into shades_
        uint32_t day = 0;
        uint32_t words = 0;
        bool shown = true; // false after the last day: the cell keeps its place, undrawn
    };

    QPointF origin() const;
    const Cell* cellAt(QPointF point) const;
    QSizeF gridSize() const;
    void rebuild();
    void makeStamps(qreal scale);
    // Makes cells_[index] the keyboard's cell and tells what it holds.
    void moveTo(qsizetype index);
    static QString dateText(uint32_t day);
    static QString dayText(uint32_t day, uint32_t words);

    QList<DayRow> days_;
    std::vector<Cell> cells_;
    std::vector<QColor> shades_; // the few colours in use
    // One rounded cell per shade at the scale painted last: a paint then only copies pixels,
    // where drawing each rounded corner afresh would cost milliseconds.
    std::vector<QPixmap> stamps_;
    qreal stampScale_ = 0;
    qsizetype current_ = -1; // the keyboard's cell, none before the first key
    uint32_t start_ = 0;
    int columns_ = 0;
};
