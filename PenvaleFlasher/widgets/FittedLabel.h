// A label that shows as much of its whole text as its width allows: the whole text is kept, and
// what is shown is fitted again whenever the width changes, in one of the ways a Fit names. The
// width comes from the layout, never from a long text. The whole text is the accessible name,
// and the tooltip while something is shortened; or, for a text that a field's name stands
// beside (a path), the accessible description and always the tooltip.
#pragma once

#include <QLabel>
#include <QString>

class FittedLabel : public QLabel {
    Q_OBJECT

public:
    enum class Fit {
        end,            // one line, shortened at its end; a line break shows as a space
        middle,         // one line, shortened in the middle (a path: the name at its end stays)
        wrapped,        // wraps at its spaces; a word too wide for a line is shortened inside
        firstLineWraps, // the first line wrapped, each further one shortened in the middle
    };
    enum class Whole { name, description };

    explicit FittedLabel(Fit fit, QWidget* parent = nullptr, Whole whole = Whole::name);

    const QString& whole() const { return whole_; }
    void setWhole(const QString& text);

    // A one-line label is as narrow as a few characters: the layout decides its width.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString fitted(int room) const;
    void fit();

    Fit fit_;
    Whole wholeIs_;
    QString whole_;
};
