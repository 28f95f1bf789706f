#pragma once

#include <QPalette>
#include <QWidget>

#include "ui/qt_colour.h"

namespace tavrin::ui {

// Sets one colour of a widget's palette, only when it changes: a new palette repaints the widget,
// and the refresh sets these colours every second.
inline void setRoleColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    if (widget->palette().color(role) == colour) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

}  // namespace tavrin::ui
