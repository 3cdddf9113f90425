// The application's one window, "Penvale": the update banner while an update is on offer, and
// below it the six tabs. Its size is always its content's: it grows when the banner appears and
// shrinks back when it goes, and the user cannot resize it.
//
// The keyboard has one set of rules for the whole window: Return presses the focused button,
// otherwise the default button of the tab in front (a text field answers Return itself); the
// banner's "Update now" is the default only while the banner has focus. Ctrl+Tab and
// Ctrl+Shift+Tab switch tabs from anywhere in it, and each tab brought to the front hands focus
// to its first control.
#pragma once

#include <QPointer>
#include <QWidget>

class Application;
class FocusRing;
class QTabWidget;
class UpdateBanner;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // app outlives the window.
    explicit MainWindow(Application& app, QWidget* parent = nullptr);
    ~MainWindow() override;

    QTabWidget& tabs() { return *tabs_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool mine(const QObject* object) const;
    bool takeKey(const QKeyEvent& key);
    void focusFirstControl();
    void focusMoved(QWidget* old, QWidget* now);

    Application& app_;
    UpdateBanner* banner_;
    QTabWidget* tabs_;
    FocusRing* ring_;
    // A control that lost focus because it was disabled, and where focus waits for it meanwhile.
    QPointer<QWidget> parked_;
    QPointer<QWidget> parkedAt_;
    QPointer<QWidget> left_; // the control that had focus when another window took it
    bool shownOnce_ = false;
    bool paintedOnce_ = false;
};
