// A path on one line: shortened in the middle when the room is too small, selectable, the whole
// path in its tooltip and its accessible description.
#pragma once

#include <QLabel>
#include <QString>

class PathLabel : public QLabel {
    Q_OBJECT

public:
    explicit PathLabel(QWidget* parent = nullptr);

    const QString& path() const { return path_; }
    void setPath(const QString& path);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString path_;
};
