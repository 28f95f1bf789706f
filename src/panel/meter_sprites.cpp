/*
 * Draws a level meter by copying columns from prepared pixmaps instead of painting rounded shapes
 * at each change. The constructor renders an empty meter and one full bar per colour; paint()
 * joins a full bar, a short sprite holding the bar's rounded end, and the empty meter. End sprites
 * are rendered on first use and kept. Bar lengths and columns are counted in device pixels, while
 * sizes, outlines and the rectangles exchanged with the widget are logical, so the pixel ratio is
 * applied wherever the two meet.
 */
#include "panel/meter_sprites.h"

#include <QPainter>
#include <QRect>
#include <QRectF>
#include <algorithm>
#include <cmath>

#include "ui/qt_colour.h"

namespace tavrin::panel {
namespace {

constexpr double kOuterRadius = 3.0;
constexpr double kBarRadius = 2.0;
constexpr double kBorderWidth = 0.7;

QColor colourOf(BarColour colour) {
    switch (colour) {
        case BarColour::Red:
            return ui::toQColor(ui::palette::kRed);
        case BarColour::Amber:
            return ui::toQColor(ui::palette::kAmber);
        case BarColour::Cyan:
            break;
    }
    return ui::toQColor(ui::palette::kAccent);
}

std::size_t indexOf(BarColour colour) {
    return static_cast<std::size_t>(colour);
}

// The new pixmap's contents are uninitialised, so whoever draws on it has to cover every pixel.
QPixmap blank(QSize deviceSize, qreal ratio) {
    QPixmap made(deviceSize);
    made.setDevicePixelRatio(ratio);
    return made;
}

// Draws device columns [from, to) of the meter from a sprite whose column 0 is the meter's
// column `origin`.
void blit(QPainter& painter, const QPixmap& sprite, int origin, int from, int to) {
    // paint() passes ranges that come out empty or reversed when a section lies outside the
    // exposed part.
    if (from >= to) {
        return;
    }
    const qreal ratio = sprite.devicePixelRatio();
    // The target is in logical units and the source in the sprite's device pixels: at ratio 2,
    // columns 10 to 20 land at x 5, width 5.
    painter.drawPixmap(QRectF(from / ratio, 0, (to - from) / ratio, sprite.height() / ratio),
                       sprite, QRectF(from - origin, 0, to - from, sprite.height()));
}

}  // namespace

std::shared_ptr<MeterSprites> MeterSprites::shared(QSize size, qreal ratio, const QColor& window) {
    // Held weakly, so the sprites go when the last meter using them does. One set is remembered:
    // asking for another size, ratio or colour replaces it here, while meters holding the earlier
    // set keep it.
    static std::weak_ptr<MeterSprites> last;
    if (auto existing = last.lock(); existing && existing->fits(size, ratio, window)) {
        return existing;
    }
    auto made = std::make_shared<MeterSprites>(size, ratio, window);
    last = made;
    return made;
}

MeterSprites::MeterSprites(QSize size, qreal ratio, const QColor& window)
    : size_(size),
      ratio_(ratio),
      window_(window),
      maxPixels_(std::max(0, static_cast<int>(std::lround((outline(size).width() - 2) * ratio)))),
      backdrop_(blank(size * ratio, ratio)) {
    {
        // The enclosing block ends this painter before backdrop_ is copied below.
        QPainter p(&backdrop_);
        drawBackdrop(p, size_, window_);
    }
    for (const BarColour colour : {BarColour::Cyan, BarColour::Amber, BarColour::Red}) {
        QPixmap& full = full_.at(indexOf(colour));
        full = backdrop_.copy();
        full.setDevicePixelRatio(ratio_);
        QPainter p(&full);
        drawBar(p, bar(size_, maxPixels_ / ratio_), colour);
        // One empty slot for each length from 0 to maxPixels_, so a length serves directly as the
        // index; end() fills them.
        ends_.at(indexOf(colour)).resize(static_cast<std::size_t>(maxPixels_) + 1);
    }
}

bool MeterSprites::fits(QSize size, qreal ratio, const QColor& window) const {
    return size == size_ && ratio == ratio_ && window == window_;
}

// Inset by half a pixel so that the border, stroked centred on this line, stays inside the meter:
// 0.7 wide, it covers 0.15 to 0.85.
QRectF MeterSprites::outline(QSize size) {
    return QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
}

QRectF MeterSprites::bar(QSize size, double logicalWidth) {
    const QRectF r = outline(size);
    return {r.x() + 1, r.y() + 1, logicalWidth, r.height() - 2};
}

void MeterSprites::drawBackdrop(QPainter& painter, QSize size, const QColor& window) {
    const QRectF r = outline(size);
    // Fills the corners outside the rounded outline too, which would otherwise stay uninitialised.
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), window);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::toQColor(ui::palette::kStripBackground));
    painter.drawRoundedRect(r, kOuterRadius, kOuterRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ui::toQColor(ui::palette::kMeterBorder), kBorderWidth));
    painter.drawRoundedRect(r, kOuterRadius, kOuterRadius);
}

void MeterSprites::drawBar(QPainter& painter, const QRectF& bar, BarColour colour) {
    // The bar lies inside the border's stroke, so drawing it over the backdrop keeps the order
    // background, bar, border.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourOf(colour));
    painter.drawRoundedRect(bar, kBarRadius, kBarRadius);
}

int MeterSprites::barPixels(float fraction) const {
    const auto pixels = static_cast<int>(std::lround(static_cast<double>(fraction) * maxPixels_));
    return std::clamp(pixels, 0, maxPixels_);
}

// At ratio 2 a bar of 97 pixels starts at device column 3, so it ends at 100; the reach is 4 + 2 =
// 6, giving columns 94 to 100. `end` is one past the last column.
MeterSprites::EndColumns MeterSprites::endColumns(int pixels) const {
    // The rounded end and its antialiased edge reach back the radius and one pixel more.
    const int reach = static_cast<int>(std::ceil(kBarRadius * ratio_)) + 2;
    // Rounded up so that a partly covered last column counts as part of the end.
    const double endX = bar(size_, 0).x() * ratio_ + pixels;
    const int end = std::min(backdrop_.width(), static_cast<int>(std::ceil(endX)));
    // A bar shorter than its two rounded ends is drawn with a smaller radius: all of it is end.
    if (pixels < 2 * kBarRadius * ratio_) {
        return {0, end};
    }
    return {std::max(0, end - reach), end};
}

// The logical rectangle to repaint, empty when both bars look the same; two bars of length 0 do,
// whatever their colours. At ratio 2, going from 97 to 120 pixels repaints device columns 94 to
// 123, which is x 47 to 62.
QRect MeterSprites::changed(int fromPixels, BarColour fromColour, int toPixels,
                            BarColour toColour) const {
    if (fromPixels == toPixels && (fromPixels == 0 || fromColour == toColour)) {
        return {};
    }
    const int shorter = std::min(fromPixels, toPixels);
    // A new colour, or a bar appearing or going, repaints the bar from its start.
    const bool whole = shorter == 0 || fromColour != toColour;
    // Starts at the shorter bar's rounded end, not after it: those columns turn from round to
    // straight, or back.
    const int first = whole ? 0 : endColumns(shorter).first;
    const int end = endColumns(std::max(fromPixels, toPixels)).end;
    // Rounded outwards, since a QRect holds whole logical pixels and a column left out would keep
    // its old picture.
    const int left = static_cast<int>(std::floor(first / ratio_));
    const int right = static_cast<int>(std::ceil(end / ratio_));
    return {left, 0, right - left, size_.height()};
}

void MeterSprites::paint(QPainter& painter, const QRect& exposed, int pixels, BarColour colour) {
    const int from = std::max(0, static_cast<int>(std::floor(exposed.x() * ratio_)));
    const int to = std::min(backdrop_.width(),
                            static_cast<int>(std::ceil((exposed.x() + exposed.width()) * ratio_)));
    // Keeps the length a valid index into the end sprites.
    pixels = std::clamp(pixels, 0, maxPixels_);
    if (pixels == 0) {
        blit(painter, backdrop_, 0, from, to);
        return;
    }
    const QPixmap& full = full_.at(indexOf(colour));
    if (pixels == maxPixels_) {
        blit(painter, full, 0, from, to);
        return;
    }
    // Left of the end, every length draws like the full bar; the end is its own sprite; right
    // of it, the backdrop.
    const EndColumns columns = endColumns(pixels);
    // The three ranges meet at columns.first and columns.end, so together they cover the exposed
    // columns without gap or overlap.
    blit(painter, full, 0, from, std::min(to, columns.first));
    blit(painter, end(pixels, colour), columns.first, std::max(from, columns.first),
         std::min(to, columns.end));
    blit(painter, backdrop_, 0, std::max(from, columns.end), to);
}

// `pixels` must lie within 0 to maxPixels_, or at() throws. The reference stays good as long as
// the sprites live, since the slots are not resized after construction.
const QPixmap& MeterSprites::end(int pixels, BarColour colour) {
    QPixmap& sprite = ends_.at(indexOf(colour)).at(static_cast<std::size_t>(pixels));
    if (sprite.isNull()) {
        sprite = render(pixels, colour, endColumns(pixels));
    }
    return sprite;
}

QPixmap MeterSprites::render(int pixels, BarColour colour, EndColumns columns) const {
    QPixmap sprite = blank(QSize(columns.end - columns.first, backdrop_.height()), ratio_);
    QPainter p(&sprite);
    // Shifts the meter so that its column columns.first falls on the sprite's column 0; whatever
    // lies outside the sprite is clipped. The bar is drawn at its true length, which puts its
    // rounded end in the right place.
    p.translate(-columns.first / ratio_, 0);
    p.drawPixmap(QPointF(0, 0), backdrop_);
    drawBar(p, bar(size_, pixels / ratio_), colour);
    return sprite;
}

}  // namespace tavrin::panel
