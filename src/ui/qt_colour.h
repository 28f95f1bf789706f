/*
 * Converts the palette's plain colour constants to QColor, carrying the alpha fraction across.
 */
#pragma once

#include <QColor>

#include "ui/palette.h"

namespace tavrin::ui {

inline QColor toQColor(const palette::Rgba& c) {
    QColor colour(c.red, c.green, c.blue);
    colour.setAlphaF(static_cast<float>(c.alpha));
    return colour;
}

}  // namespace tavrin::ui
