// MxMeter: one channel's level as a horizontal bar on a -60..0 dB scale.
#pragma once

#include <QWidget>
#include <memory>

#include "panel/meter_rules.h"

namespace tavrin {
namespace panel {
class MeterSprites;
}

class MxMeter final : public QWidget {
    Q_OBJECT

  public:
    explicit MxMeter(QWidget* parent = nullptr);
    ~MxMeter() override;
    MxMeter(const MxMeter&) = delete;
    MxMeter& operator=(const MxMeter&) = delete;
    MxMeter(MxMeter&&) = delete;
    MxMeter& operator=(MxMeter&&) = delete;

    float level() const { return current; }
    // Does not request a redraw by itself.
    void setLevel(float level) { current = level; }
    // The part of the meter, in its parent's coordinates, that a redraw at the present level
    // must paint: the bar's end between its old and new length, or the whole bar when its
    // colour changes; empty when nothing shown changes. The caller redraws it, and it is taken
    // as drawn. Meters redraw 25 times a second, so the rest of the meter is not painted again.
    QRect takeChange();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Bar {
        int pixels = 0;  // device pixels; 0: no bar
        panel::BarColour colour = panel::BarColour::Cyan;
    };
    Bar barFor(float level);
    // The sprites last fitted to the meter, made on first use.
    panel::MeterSprites& sprites();
    // Fits the sprites to the meter's present size, pixel ratio and surroundings; true when
    // they changed.
    bool fitSprites();

    float current = 0.0F;
    Bar drawn;  // what the last change taken covers
    std::shared_ptr<panel::MeterSprites> sprites_;
};

}  // namespace tavrin
