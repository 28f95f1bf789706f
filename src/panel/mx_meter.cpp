#include "panel/mx_meter.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "panel/meter_rules.h"
#include "ui/qt_colour.h"

namespace tavrin {
namespace {

constexpr double kOuterRadius = 3.0;
constexpr double kBarRadius = 2.0;
constexpr double kBorderWidth = 0.7;
// Antialiased edges and the rounded end reach this far past the bar's nominal end.
constexpr int kEdgeSlack = 3;

QColor colourOf(panel::BarColour colour) {
    switch (colour) {
        case panel::BarColour::Red:
            return ui::toQColor(ui::palette::kRed);
        case panel::BarColour::Amber:
            return ui::toQColor(ui::palette::kAmber);
        case panel::BarColour::Cyan:
            break;
    }
    return ui::toQColor(ui::palette::kAccent);
}

}  // namespace

MxMeter::MxMeter(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted from the backdrop: nothing behind needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRectF MxMeter::inner() const {
    return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
}

MxMeter::Bar MxMeter::barFor(float level) const {
    const float db = panel::levelDb(level);
    const float fraction = panel::barFraction(db);
    if (fraction <= 0.0F) {
        return {};
    }
    return {(inner().width() - 2) * fraction, colourOf(panel::barColour(db))};
}

void MxMeter::redrawChange() {
    const Bar next = barFor(current);
    const double left = inner().x() + 1;
    double from = left + std::min(drawn.width, next.width);
    const double to = left + std::max(drawn.width, next.width);
    if (drawn.colour != next.colour) {
        from = left;
    }
    drawn = next;
    const int x0 = std::max(0, static_cast<int>(std::floor(from)) - kEdgeSlack);
    const int x1 = std::min(width(), static_cast<int>(std::ceil(to)) + kEdgeSlack);
    if (x1 > x0) {
        update(x0, 0, x1 - x0, height());
    }
}

void MxMeter::resizeEvent(QResizeEvent* /*event*/) {
    backdrop = QPixmap();
}

void MxMeter::paintEvent(QPaintEvent* event) {
    const QRectF r = inner();
    if (backdrop.isNull() || backdrop.deviceIndependentSize() != QSizeF(size())) {
        const qreal ratio = devicePixelRatioF();
        backdrop = QPixmap(size() * ratio);
        backdrop.setDevicePixelRatio(ratio);
        backdrop.fill(parentWidget() != nullptr ? parentWidget()->palette().color(QPalette::Window)
                                                : ui::toQColor(ui::palette::kBackground));
        QPainter p(&backdrop);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::toQColor(ui::palette::kStripBackground));
        p.drawRoundedRect(r, kOuterRadius, kOuterRadius);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ui::toQColor(ui::palette::kMeterBorder), kBorderWidth));
        p.drawRoundedRect(r, kOuterRadius, kOuterRadius);
    }

    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.drawPixmap(exposed, backdrop,
                       QRectF(exposed.topLeft() * backdrop.devicePixelRatio(),
                              exposed.size() * backdrop.devicePixelRatio()));
    const Bar bar = barFor(current);
    if (bar.width > 0.0) {
        // The bar lies inside the border's stroke, so drawing it after the backdrop keeps the
        // order background, bar, border.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(bar.colour);
        painter.drawRoundedRect(QRectF(r.x() + 1, r.y() + 1, bar.width, r.height() - 2), kBarRadius,
                                kBarRadius);
    }
}

}  // namespace tavrin
