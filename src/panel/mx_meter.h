// MxMeter: one channel's level as a horizontal bar on a -60..0 dB scale.
#pragma once

#include <QWidget>

namespace tavrin {

class MxMeter final : public QWidget {
    Q_OBJECT

public:
    explicit MxMeter(QWidget* parent = nullptr);

    float level() const { return current; }
    // Does not request a redraw by itself.
    void setLevel(float level) { current = level; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float current = 0.0F;
};

}  // namespace tavrin
