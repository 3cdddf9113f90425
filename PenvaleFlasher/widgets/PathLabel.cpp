/*
 * Configures FittedLabel for middle shortening and selection by mouse or keyboard.
 */
#include "widgets/PathLabel.h"

PathLabel::PathLabel(QWidget* parent)
    : FittedLabel(Fit::middle, parent, Whole::description) {
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}
