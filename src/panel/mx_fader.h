// MxFader: the volume fader. A slider that keeps its exact position as a double (5/6 is exactly
// 0 dB), reports user moves only, and goes back to 0 dB on a double-click. By keyboard and wheel
// it moves in steps a listener hears: 1 dB per arrow key or wheel notch, 6 dB per page, Home to
// the silent bottom, End to the top.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QSlider>

namespace tavrin {

class MxFader final : public QSlider {
    Q_OBJECT

  public:
    explicit MxFader(QWidget* parent = nullptr);

    double doubleValue() const { return position; }
    // A programmatic change: the action is not sent.
    void setDoubleValue(double value);

  signals:
    // The action: sent for user input only (drag, click, keys, wheel, double-click reset).
    void moved(tavrin::MxFader* sender);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void sliderChange(SliderChange change) override;

  private:
    // A second or later click of a multi-click: back to 0 dB, without tracking.
    void resetToUnity();
    void jumpTo(QPoint point);
    bool continuesMultiClick(const QMouseEvent* event) const;

    double position = 0.0;
    bool programmatic = false;
    QElapsedTimer lastMultiClick;
    QPoint lastMultiClickAt;
    // A fine-grained wheel's turn not yet worth a whole notch.
    int wheelRemainder = 0;
};

}  // namespace tavrin
