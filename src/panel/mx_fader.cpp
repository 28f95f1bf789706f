#include "panel/mx_fader.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <cmath>

#include "panel/fader_law.h"

namespace tavrin {
namespace {

// Integer steps of the underlying slider; the exact position is kept apart as a double.
constexpr int kSteps = 72000;
constexpr int kStepsPerDb = kSteps / 72;
// One notch of a mouse wheel, in the units of a wheel event's angle.
constexpr int kWheelNotch = 120;

}  // namespace

MxFader::MxFader(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, kSteps);
    // Larger than the 0 dB detent, so that a step from 0 dB leaves it.
    setSingleStep(kStepsPerDb);
    setPageStep(6 * kStepsPerDb);
    setTracking(true);
}

// One step per notch, whatever number of lines the desktop scrolls text by per notch.
void MxFader::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    // Up, or a horizontal wheel to the right, is louder; a natural-scrolling desktop reports
    // the opposite sign, and the fader follows the wheel itself.
    int turn = angle.y() != 0 ? angle.y() : -angle.x();
    if (event->inverted()) {
        turn = -turn;
    }
    wheelRemainder += turn;
    const int notches = wheelRemainder / kWheelNotch;
    wheelRemainder -= notches * kWheelNotch;
    if (notches != 0) {
        setValue(value() + notches * singleStep());
    }
    event->accept();
}

void MxFader::setDoubleValue(double value) {
    programmatic = true;
    position = value;
    setValue(static_cast<int>(std::lround(value * kSteps)));
    programmatic = false;
}

void MxFader::sliderChange(SliderChange change) {
    QSlider::sliderChange(change);
    if (change == SliderValueChange && !programmatic) {
        position = static_cast<double>(value()) / kSteps;
        emit moved(this);
    }
}

bool MxFader::continuesMultiClick(const QMouseEvent* event) const {
    if (!lastMultiClick.isValid() ||
        lastMultiClick.elapsed() > QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        return false;
    }
    const QPoint moved = event->position().toPoint() - lastMultiClickAt;
    return moved.manhattanLength() <= QGuiApplication::styleHints()->startDragDistance();
}

void MxFader::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && continuesMultiClick(event)) {
        lastMultiClick.restart();
        resetToUnity();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        jumpTo(event->position().toPoint());
    }
    QSlider::mousePressEvent(event);
}

// A click on the groove brings the knob under the pointer, as the desktop's sliders do, and the
// slider's own handling then drags it from there; a click on the knob itself moves nothing.
void MxFader::jumpTo(QPoint point) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect knob =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (knob.contains(point)) {
        return;
    }
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int travel = groove.width() - knob.width();
    const int offset = point.x() - groove.x() - knob.width() / 2;
    setSliderPosition(
        QStyle::sliderValueFromPosition(minimum(), maximum(), offset, travel, option.upsideDown));
}

void MxFader::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QSlider::mouseDoubleClickEvent(event);
        return;
    }
    lastMultiClick.restart();
    lastMultiClickAt = event->position().toPoint();
    resetToUnity();
    event->accept();
}

void MxFader::resetToUnity() {
    setDoubleValue(panel::kUnityPosition);
    emit moved(this);
}

}  // namespace tavrin
