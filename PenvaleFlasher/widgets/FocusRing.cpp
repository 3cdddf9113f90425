#include "widgets/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

FocusRing::FocusRing(QWidget* window)
    : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { follow(now); });
}

void FocusRing::follow(QWidget* now) {
    // A container holding focus for a moment (see the window's rules) is no control to point at.
    const bool control =
        now && now->window() == parentWidget() && now->focusPolicy() != Qt::NoFocus;
    unwatch();
    target_ = control ? now : nullptr;
    watch();
    place();
}

// The target's geometry in the window changes when it or any widget around it moves or resizes,
// or when one of them is shown or hidden.
void FocusRing::watch() {
    for (QWidget* w = target_; w && w != parentWidget(); w = w->parentWidget())
        w->installEventFilter(this);
}

void FocusRing::unwatch() {
    for (QWidget* w = target_; w && w != parentWidget(); w = w->parentWidget())
        w->removeEventFilter(this);
}

bool FocusRing::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        place();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::place() {
    if (!target_ || !target_->isVisible()) {
        hide();
        return;
    }
    const int out = gap + width;
    const QRect around(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
    setGeometry(around.adjusted(-out, -out, out, out));
    raise();
    show();
    update();
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal half = width / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 3, 3);
}
