#include "shell/MainWindow.h"

#include "shell/Application.h"
#include "shell/Tabs.h"
#include "settings/UpdateBanner.h"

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
    // The banner shows itself while an update is on offer; the window grows by its height.
    column->addWidget(new UpdateBanner(app_.updates(), this));
    tabs_ = Tabs::make(app_, this);
    column->addWidget(tabs_, 0, Qt::AlignHCenter);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_ || event->spontaneous()) return;
    shownOnce_ = true;
    // The silent check runs on by itself on the main thread; the window does not wait for it.
    // Each tab carries its own appearance actions: the Install tab lists the disks again
    // whenever it comes to the front.
    app_.updates().checkOnLaunch();
}
