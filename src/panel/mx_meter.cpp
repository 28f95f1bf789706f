#include "panel/mx_meter.h"

#include <QPaintEvent>
#include <QPainter>

#include "panel/meter_sprites.h"
#include "ui/qt_colour.h"

namespace tavrin {

// Every pixel is painted from the sprites, yet the meter does not declare itself opaque: Qt
// leaves opaque children out when their parent repaints a region, and the meters that moved are
// repainted together through their parent (see MxApp::tickFast).
MxMeter::MxMeter(QWidget* parent) : QWidget(parent) {}

MxMeter::~MxMeter() = default;

panel::MeterSprites& MxMeter::sprites() {
    if (!sprites_) {
        fitSprites();
    }
    return *sprites_;
}

bool MxMeter::fitSprites() {
    // Asking the screen for its pixel ratio is not free: done once per paint, not per tick.
    const QColor window = parentWidget() != nullptr
                              ? parentWidget()->palette().color(QPalette::Window)
                              : ui::toQColor(ui::palette::kBackground);
    const qreal ratio = devicePixelRatioF();
    if (sprites_ && sprites_->fits(size(), ratio, window)) {
        return false;
    }
    sprites_ = panel::MeterSprites::shared(size(), ratio, window);
    return true;
}

MxMeter::Bar MxMeter::barFor(float level) {
    const float db = panel::levelDb(level);
    return {sprites().barPixels(panel::barFraction(db)), panel::barColour(db)};
}

QRect MxMeter::takeChange() {
    const Bar next = barFor(current);
    const QRect span = sprites().changed(drawn.pixels, drawn.colour, next.pixels, next.colour);
    drawn = next;
    return span.translated(pos());
}

void MxMeter::paintEvent(QPaintEvent* event) {
    if (fitSprites()) {
        // New sprites (a resize, another screen, another palette) measure the bar afresh, and
        // all of the meter is drawn with them.
        drawn = barFor(current);
        if (event->rect() != rect()) {
            update();
        }
    }
    const Bar bar = barFor(current);
    QPainter painter(this);
    sprites().paint(painter, event->rect(), bar.pixels, bar.colour);
}

}  // namespace tavrin
