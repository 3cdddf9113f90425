#include "shell/MainWindow.h"

#include "shell/Application.h"
#include "shell/Tabs.h"

#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(Application& app, QWidget* parent)
    : QWidget(parent)
    , app_(app) {
    setWindowTitle(u"Penvale"_s);
    setObjectName(u"main"_s);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The window is exactly as large as its content asks, at every moment.
    column->setSizeConstraint(QLayout::SetFixedSize);
    tabs_ = Tabs::make(app_, this);
    column->addWidget(tabs_, 0, Qt::AlignHCenter);

    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::tabShown);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_ || event->spontaneous()) return;
    shownOnce_ = true;
    // The silent check runs on by itself on the main thread; the window does not wait for it.
    app_.updates().checkOnLaunch();
    tabShown(tabs_->currentIndex());
}

void MainWindow::tabShown(int index) {
    // A stick plugged in while another tab was in front shows up on returning to Install.
    if (index == Tabs::install) app_.flash().refresh();
}
