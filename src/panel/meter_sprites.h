// MeterSprites: what a meter of one size draws from, rendered once and then blitted. Sixteen
// meters repaint 25 times a second; tessellating and antialiasing a rounded bar for each of
// them cost more than the rest of the panel's drawing together.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <array>
#include <memory>
#include <vector>

#include "panel/meter_rules.h"

class QPainter;

namespace tavrin::panel {

class MeterSprites {
  public:
    // One set serves every meter of the same size, pixel ratio and surroundings: the meters
    // that share it keep it alive.
    static std::shared_ptr<MeterSprites> shared(QSize size, qreal ratio, const QColor& window);

    MeterSprites(QSize size, qreal ratio, const QColor& window);

    bool fits(QSize size, qreal ratio, const QColor& window) const;

    // The bar's length in device pixels for a share of the meter's inner width: bars end on a
    // whole device pixel, so every length has one rounded end to blit.
    int barPixels(float fraction) const;
    // The part of the meter (logical pixels) that differs between two bars; empty if none.
    QRect changed(int fromPixels, BarColour fromColour, int toPixels, BarColour toColour) const;
    // Paints the part of the meter inside `exposed` (logical pixels) with a bar of `pixels`
    // device pixels, the way the meter's outline and a rounded bar of that length draw.
    void paint(QPainter& painter, const QRect& exposed, int pixels, BarColour colour);

    // The meter's shapes, in logical pixels, as drawn when rendering the sprites.
    static QRectF outline(QSize size);
    static QRectF bar(QSize size, double logicalWidth);
    static void drawBackdrop(QPainter& painter, QSize size, const QColor& window);
    static void drawBar(QPainter& painter, const QRectF& bar, BarColour colour);

  private:
    // Device columns [first, end) of the bar's right end at a length, which depend on it.
    struct EndColumns {
        int first;
        int end;
    };
    EndColumns endColumns(int pixels) const;
    const QPixmap& end(int pixels, BarColour colour);
    QPixmap render(int pixels, BarColour colour, EndColumns columns) const;

    QSize size_;
    qreal ratio_;
    QColor window_;
    int maxPixels_;
    QPixmap backdrop_;
    std::array<QPixmap, 3> full_;               // the bar at full length, per colour
    std::array<std::vector<QPixmap>, 3> ends_;  // the bar's end at each length, made when needed
};

}  // namespace tavrin::panel
