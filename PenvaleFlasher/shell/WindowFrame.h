// A window that draws its own frame around a view: a title bar with the title centred and close
// and minimise buttons, in the palette's window colours. The screenshot mode photographs it
// whole, so the pictures carry a title bar even where no window manager draws one.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class WindowFrame : public QWidget {
    Q_OBJECT

public:
    // Hosts view (which keeps its own size) below the title bar; view outlives the frame's use.
    WindowFrame(QWidget& view, const QString& title);
    ~WindowFrame() override;

    static constexpr int titleBarHeight = 30;

    // The frame and the view as they are on screen, at the screen's pixel density.
    QImage picture();

private:
    QWidget& view_;
};
