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
    // Requests a redraw of what the new level changes: the bar's end between its old and new
    // length, or the whole bar when its colour changes. Meters redraw 25 times a second, so the
    // rest of the meter is not painted again.
    void redrawChange();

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
    Bar drawn;  // what the last request covers
    std::shared_ptr<panel::MeterSprites> sprites_;
};

}  // namespace tavrin
