#include "panel/mx_meter.h"

#include <QPainter>
#include <QPainterPath>

#include "panel/meter_rules.h"
#include "ui/qt_colour.h"

namespace tavrin {
namespace {

QColor barColour(panel::BarColour colour) {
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

MxMeter::MxMeter(QWidget* parent) : QWidget(parent) {}

void MxMeter::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::toQColor(ui::palette::kStripBackground));
    painter.drawRoundedRect(r, 3, 3);

    const float db = panel::levelDb(current);
    const float fraction = panel::barFraction(db);
    if (fraction > 0.0F) {
        const QRectF bar(r.x() + 1, r.y() + 1, (r.width() - 2) * fraction, r.height() - 2);
        painter.setBrush(barColour(panel::barColour(db)));
        painter.drawRoundedRect(bar, 2, 2);
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ui::toQColor(ui::palette::kMeterBorder), 0.7));
    painter.drawRoundedRect(r, 3, 3);
}

}  // namespace tavrin
