// The application's one window, "Penvale": the update banner while an update is on offer, and
// below it the six tabs. Its size is always its content's: it grows when the banner appears and
// shrinks back when it goes, and the user cannot resize it.
#pragma once

#include <QWidget>

class Application;
class QTabWidget;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // app outlives the window.
    explicit MainWindow(Application& app, QWidget* parent = nullptr);

    QTabWidget& tabs() { return *tabs_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Application& app_;
    QTabWidget* tabs_;
    bool shownOnce_ = false;
};
