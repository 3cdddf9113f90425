// A ring in the palette's highlight colour drawn around whichever control of its window has
// keyboard focus, over everything else in the window. Styles draw focus faintly or not at all
// on lists, custom controls and default buttons, and not alike in a light and a dark palette;
// the ring makes the focused control plain to see on every one.
#pragma once

#include <QPointer>
#include <QWidget>

class FocusRing : public QWidget {
    Q_OBJECT

public:
    static constexpr int gap = 1;   // between the control and the ring
    static constexpr int width = 2; // the ring's line

    // window is the top-level widget whose focus the ring follows; it owns the ring.
    explicit FocusRing(QWidget* window);

    // The control the ring is drawn around, if any.
    QWidget* target() const { return target_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(QWidget* now);
    void place();
    void watch();
    void unwatch();

    QPointer<QWidget> target_;
};
