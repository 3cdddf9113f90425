#include "shell/MainWindow.h"

#include "settings/UpdateBanner.h"
#include "shell/Application.h"
#include "shell/Tabs.h"
#include "widgets/FocusRing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

bool isReturn(const QKeyEvent& key) {
    const bool returnKey = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    return returnKey && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// +1 for Ctrl+Tab, -1 for Ctrl+Shift+Tab, 0 for any other key.
int tabStep(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_Tab && mods == Qt::ControlModifier) return 1;
    const bool back = key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Tab;
    if (back && mods == (Qt::ControlModifier | Qt::ShiftModifier)) return -1;
    return 0;
}

// The first control of page in tab order that can take focus now.
QWidget* firstControl(QWidget* page) {
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        const bool takesTab = (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        if (page->isAncestorOf(w) && takesTab && w->isEnabled() && w->isVisibleTo(page)) return w;
    }
    return page;
}

} // namespace

MainWindow::MainWindow(Application& app, QWidget* parent)
    : QWidget(parent)
    , app_(app) {
    setWindowTitle(u"Penvale"_s);
    setObjectName(u"main"_s);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The window is exactly as large as its content asks, at every moment.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The banner shows itself while an update is on offer; the window grows by its height.
    banner_ = new UpdateBanner(app_.updates(), this);
    // The banner never makes the window wider than the tabs: its buttons wrap instead.
    banner_->setMaximumWidth(Tabs::frame.width());
    column->addWidget(banner_);
    tabs_ = Tabs::make(app_, this);
    column->addWidget(tabs_, 0, Qt::AlignHCenter);
    ring_ = new FocusRing(this);

    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::focusFirstControl);
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::focusMoved);
    // Keys are looked at before the focused control sees them: a picker or a button would keep
    // Ctrl+Tab or Return to itself.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_ || event->spontaneous()) return;
    shownOnce_ = true;
    focusFirstControl();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (std::exchange(paintedOnce_, true)) return;
    // The silent check runs on by itself on the main thread once the first frame is on the
    // screen: it loads the network, which the window does not wait for. Each tab carries its
    // own appearance actions: the Install tab lists the disks again whenever it comes to the
    // front.
    QTimer::singleShot(0, this, [this] { app_.updates().checkOnLaunch(); });
}

bool MainWindow::mine(const QObject* object) const {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->window() == this;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange && watched == parked_ && parked_->isEnabled()) {
        // Enabled again while focus still waits for it: it takes focus back.
        if (focusWidget() == parkedAt_) parked_->setFocus(Qt::OtherFocusReason);
        parked_ = nullptr;
    }
    if (event->type() != QEvent::KeyPress || !mine(watched)) return false;
    return takeKey(*static_cast<QKeyEvent*>(event));
}

bool MainWindow::takeKey(const QKeyEvent& key) {
    if (const int step = tabStep(key)) {
        tabs_->setCurrentIndex((tabs_->currentIndex() + step + tabs_->count()) % tabs_->count());
        return true;
    }
    if (!isReturn(key)) return false;
    QWidget* focus = focusWidget();
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
        if (button->isEnabled()) button->click();
        return true;
    }
    if (banner_->isAncestorOf(focus) || focus == banner_) {
        banner_->pressDefault();
        return true;
    }
    // A text field answers Return itself; a list or a picker passes it on to the tab in front,
    // which presses its default button.
    return false;
}

void MainWindow::focusFirstControl() {
    firstControl(tabs_->currentWidget())->setFocus(Qt::TabFocusReason);
}

// Qt hands focus on to the next control when a focused one is disabled, where a second key
// press would act on a control the person never chose. Focus waits on the nearest enabled
// container instead, and goes back when the control is enabled again. The same holds for a
// control disabled while a dialog had focus (Install, while its confirmation is open): when
// focus comes back to the window, it waits beside that control, not in the next one Qt picks.
void MainWindow::focusMoved(QWidget* old, QWidget* now) {
    const bool inside = now && now->window() == this;
    if (inside) banner_->setFocusInside(banner_->isAncestorOf(now));
    if (old && old->window() == this && !inside) left_ = old;
    const bool returning = inside && (!old || old->window() != this);
    QWidget* lost = returning && left_ && left_ != now ? left_.data() : old;
    if (returning) left_ = nullptr;
    if (!inside || !lost || lost->isEnabled() || lost->window() != this) return;
    QWidget* spot = lost->parentWidget();
    while (spot && spot != this && !spot->isEnabled()) spot = spot->parentWidget();
    if (!spot) return;
    parked_ = lost;
    parkedAt_ = spot;
    spot->setFocus(Qt::OtherFocusReason);
}
