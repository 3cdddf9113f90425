// The base of every screen model: published fields, one changed() signal, main thread only.
//
// A model keeps each published field as a private member with a getter and a setter; the setter
// goes through assign(), so changed() fires exactly when a value really differs and a screen
// can redraw everything from one slot. Typical lines in a model:
//
//     const QString& status() const { return status_; }
//     void setStatus(QString value) { assign(status_, std::move(value)); }
//     ...
//     QString status_ = QStringLiteral("...");
//
// Setters are public: the screens bind pickers to them and the screenshot mode places content
// directly.
#pragma once

#include <QObject>

#include <utility>

class ObservableModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // Some published field now holds a different value.
    void changed();

protected:
    // Stores value in field and announces it, unless the field already holds it.
    template <typename T>
    bool assign(T& field, T value) {
        if (field == value) return false;
        field = std::move(value);
        Q_EMIT changed();
        return true;
    }
};
