// A path on one line: shortened in the middle when the room is too small, selectable, the whole
// path in its tooltip and its accessible description (its name is the field's).
#pragma once

#include "widgets/FittedLabel.h"

class PathLabel : public FittedLabel {
    Q_OBJECT

public:
    explicit PathLabel(QWidget* parent = nullptr);

    const QString& path() const { return whole(); }
    void setPath(const QString& path) { setWhole(path); }
};
