/*
 * Draws a window's title bar and outline itself around a view lent by the caller. The constructor
 * takes the view in as a child and fixes the size once, picture() grabs the whole and adds the
 * outline, and the destructor gives the view back, so the frame must be destroyed before the view.
 */
#include "shell/WindowFrame.h"

#include "widgets/Style.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Paints the bar with plain shapes; the two buttons are drawn and handle no clicks.
class TitleBar : public QWidget {
public:
    explicit TitleBar(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(WindowFrame::titleBarHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        p.fillRect(rect(), colours.color(QPalette::Window).darker(108));
        p.setPen(colours.color(QPalette::Mid));
        // The last pixel row of the bar separates it from the view.
        p.drawLine(0, height() - 1, width(), height() - 1);

        p.setPen(colours.color(QPalette::WindowText));
        p.setFont(Style::font(13, QFont::Bold));
        // The title is read from the window at each paint, so the bar keeps no copy.
        p.drawText(rect(), Qt::AlignCenter, window()->windowTitle());

        // Minimise then close at the right, as most Linux desktops place them.
        const int size = 18, gap = 8, top = (height() - size) / 2;
        // In a bar 580 wide and 30 high, close starts at x = 580 - 8 - 18 = 554 and y = 6, and
        // minimise 26 further left, at 528.
        const QRectF close(width() - gap - size, top, size, size);
        const QRectF minimise = close.translated(-(size + gap), 0);
        for (const QRectF& button : {minimise, close}) {
            p.setPen(Qt::NoPen);
            p.setBrush(colours.color(QPalette::Window).darker(125));
            p.drawEllipse(button);
        }
        QPen glyph(colours.color(QPalette::WindowText), 1.5);
        glyph.setCapStyle(Qt::RoundCap);
        p.setPen(glyph);
        const QPointF c = close.center(), m = minimise.center();
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
        p.drawLine(m + QPointF(-4, 0), m + QPointF(4, 0));
    }
};

} // namespace

WindowFrame::WindowFrame(QWidget& view, const QString& title)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , view_(view) {
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 0, 1, 1); // the window's outline
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetNoConstraint); // sized once, below
    column->addWidget(new TitleBar(this));
    column->addWidget(&view_);
    // A view fixed at 580 by 560 gives 582 by 591: one pixel of margin left, right and below, and
    // 30 for the bar.
    resize(sizeHint());
}

WindowFrame::~WindowFrame() {
    // The view is the caller's: hand it back before the frame deletes its children.
    view_.hide();
    view_.setParent(nullptr);
}

// The grabbed image carries its pixel ratio, so the painter works in the same units as width() and
// height().
QImage WindowFrame::picture() {
    QImage image = grab().toImage();
    if (image.isNull()) return image;
    QPainter outline(&image);
    outline.setPen(palette().color(QPalette::Dark));
    // Half a pixel in, a pen one wide covers whole pixels: at width 582 the sides run along 0.5
    // and 581.5, filling the first and last columns.
    outline.drawRect(QRectF(QPointF(0.5, 0.5), QSizeF(width() - 1, height() - 1)));
    return image;
}
