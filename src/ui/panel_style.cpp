#include "ui/panel_style.h"

#include <QStyleFactory>
#include <QStyleOption>

#include "ui/palette.h"
#include "ui/qt_colour.h"

namespace tavrin::ui {
namespace {

// Fusion draws an outline in the background colour darkened by this factor (per cent).
constexpr int kFusionOutlineDarkening = 140;

// The background colour from which Fusion's darkening gives `outline`.
QColor outlineSource(const QColor& outline) {
    const float lighten = static_cast<float>(kFusionOutlineDarkening) / 100.0F;
    return QColor::fromHsvF(outline.hsvHueF(), outline.hsvSaturationF(),
                            std::min(1.0F, outline.valueF() * lighten));
}

// The option, copied, with a palette from which Fusion draws the panel's outlines. Only the
// control's drawing sees it; its real background is the window's.
template <class Option>
Option outlined(const Option& option) {
    Option copy(option);
    const QColor strong = outlineSource(toQColor(palette::kOutline));
    copy.palette.setColor(QPalette::Active, QPalette::Window, strong);
    copy.palette.setColor(QPalette::Inactive, QPalette::Window, strong);
    copy.palette.setColor(QPalette::Disabled, QPalette::Window,
                          outlineSource(toQColor(palette::kDisabledOutline)));
    return copy;
}

}  // namespace

PanelStyle::PanelStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int PanelStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const {
    // The wheel scrolls; it chooses no sample rate. A rate is chosen from the open list, or by
    // keyboard on a pop-up that has the focus.
    if (hint == SH_ComboBox_AllowWheelScrolling) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void PanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    switch (element) {
        case PE_IndicatorCheckBox:
        case PE_PanelButtonCommand:
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
                const QStyleOptionButton copy = outlined(*button);
                QProxyStyle::drawPrimitive(element, &copy, painter, widget);
                return;
            }
            break;
        case PE_FrameLineEdit:
        case PE_PanelLineEdit:
            if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
                const QStyleOptionFrame copy = outlined(*frame);
                QProxyStyle::drawPrimitive(element, &copy, painter, widget);
                return;
            }
            break;
        default:
            break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void PanelStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (control == CC_ComboBox) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            const QStyleOptionComboBox copy = outlined(*combo);
            QProxyStyle::drawComplexControl(control, &copy, painter, widget);
            return;
        }
    }
    if (control == CC_Slider) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            const QStyleOptionSlider copy = outlined(*slider);
            QProxyStyle::drawComplexControl(control, &copy, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

}  // namespace tavrin::ui
