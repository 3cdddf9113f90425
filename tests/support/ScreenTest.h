// Looking at a screen as a person would: widgets found by accessible or object name (never by
// their place in a layout), and the colour drawn at a point of a widget.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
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

// The colour drawn at point (in the widget's own coordinates) when the widget is rendered.
inline QColor colourAt(QWidget* widget, QPoint point) {
    const QImage image = widget->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    return image.pixelColor(QPoint(int(point.x() * scale), int(point.y() * scale)));
}
