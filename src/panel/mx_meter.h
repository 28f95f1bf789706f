// MxMeter: one channel's level as a horizontal bar on a -60..0 dB scale.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace tavrin {

class MxMeter final : public QWidget {
    Q_OBJECT

  public:
    explicit MxMeter(QWidget* parent = nullptr);

    float level() const { return current; }
    // Does not request a redraw by itself.
    void setLevel(float level) { current = level; }
    // Requests a redraw of what the new level changes: the span between the bar's old and new
    // ends, or the whole bar when its colour changes. Meters redraw 25 times a second, so the
    // rest of the meter is not painted again.
    void redrawChange();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Bar {
        double width = 0.0;  // 0: no bar
        QColor colour;
    };
    Bar barFor(float level) const;
    QRectF inner() const;

    float current = 0.0F;
    Bar drawn;         // what the last request covers
    QPixmap backdrop;  // background and border, which never change
};

}  // namespace tavrin
