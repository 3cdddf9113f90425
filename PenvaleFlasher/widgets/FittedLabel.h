// A label that shows as much of its whole text as its width allows: the whole text is kept, and
// what is shown is fitted again whenever the width changes. The whole text is the accessible
// name, and the tooltip while something is shortened. The width comes from the layout, never
// from a long text. Subclasses say how a text is fitted.
#pragma once

#include <QLabel>
#include <QString>

class FittedLabel : public QLabel {
public:
    explicit FittedLabel(QWidget* parent = nullptr);

    const QString& whole() const { return whole_; }
    void setWhole(const QString& text);

protected:
    // What to show of whole in room pixels.
    virtual QString fitted(const QString& whole, int room) const = 0;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString whole_;
};
