// The panel's style: Fusion, with every control's outline drawn light enough to be seen on the
// dark background (Fusion derives it from the background, darker still), dimmer while the
// control is disabled; and pop-ups that the mouse wheel does not change while closed.
#pragma once

#include <QProxyStyle>

namespace tavrin::ui {

class PanelStyle final : public QProxyStyle {
    Q_OBJECT

  public:
    PanelStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

}  // namespace tavrin::ui
