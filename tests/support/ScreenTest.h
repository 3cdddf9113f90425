// Looking at a screen as a person would: widgets found by accessible or object name (never by
// their place in a layout), and the colour drawn at a point of a widget.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "QtPrinters.h"

#include <gtest/gtest.h>

// The one widget of type T below root whose accessible name or object name is name; fails the
// test (and gives null) when there is none or more than one.
template <typename T>
T* findNamed(QWidget* root, const QString& name) {
    QList<T*> found;
    for (T* widget : root->findChildren<T*>())
        if (widget->accessibleName() == name || widget->objectName() == name) found.append(widget);
    EXPECT_EQ(found.size(), 1) << "widgets named \"" << name.toStdString() << "\"";
    return found.size() == 1 ? found.first() : nullptr;
}

// The text a button or tab draws for text: an "&" marks the next character as its shortcut and
// is not drawn; "&&" draws one "&".
inline QString drawnText(const QString& text) {
    QString drawn;
    for (qsizetype i = 0; i < text.size(); i++) {
        if (text[i] == u'&' && i + 1 < text.size()) i++;
        drawn += text[i];
    }
    return drawn;
}

// The colour drawn at point (in the widget's own coordinates) when the widget is rendered.
inline QColor colourAt(QWidget* widget, QPoint point) {
    const QImage image = widget->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    return image.pixelColor(QPoint(int(point.x() * scale), int(point.y() * scale)));
}

// A dark desktop palette for as long as it lives, with dimmed for the dimmed text and window
// behind everything; the palette that was there comes back however the test ends.
class DarkPalette {
public:
    explicit DarkPalette(const QColor& dimmed, const QColor& window = QColor(0x2b, 0x2b, 0x2b))
        : light_(QApplication::palette()) {
        QPalette dark = light_;
        dark.setColor(QPalette::Window, window);
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::WindowText, text);
        dark.setColor(QPalette::Text, text);
        dark.setColor(QPalette::PlaceholderText, dimmed);
        QApplication::setPalette(dark);
        QApplication::sendPostedEvents();
    }
    ~DarkPalette() {
        QApplication::setPalette(light_);
        QApplication::sendPostedEvents();
    }
    DarkPalette(const DarkPalette&) = delete;
    DarkPalette& operator=(const DarkPalette&) = delete;

    static inline const QColor text{0xe0, 0xe0, 0xe0};

private:
    QPalette light_;
};
