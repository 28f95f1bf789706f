#pragma once

#include <QPalette>
#include <QWidget>

#include "ui/qt_colour.h"

namespace tavrin::ui {

// Sets one colour of an enabled widget's palette (a disabled one keeps the dimmed look), only when
// it changes: a new palette repaints the widget, and the refresh sets these colours every second.
inline void setRoleColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    if (widget->palette().color(QPalette::Active, role) == colour &&
        widget->palette().color(QPalette::Inactive, role) == colour) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
}

}  // namespace tavrin::ui
