/*
 * Gives the application one dark appearance in two steps: darkPalette turns the panel's colour
 * constants into a QPalette, and applyLook installs the style and then that palette. Colours are
 * set for all states first and overridden for disabled widgets afterwards. buildWindow calls
 * applyLook before it makes the window, so its widgets start out with both.
 */
#include "ui/look.h"

#include <QApplication>
#include <QPalette>
#include "ui/panel_style.h"
#include "ui/qt_colour.h"

namespace tavrin::ui {
namespace {

QPalette darkPalette() {
    const QColor background = toQColor(palette::kBackground);
    const QColor field = toQColor(palette::kStripBackground);
    const QColor text = toQColor(palette::kPrimaryText);
    const QColor dim = toQColor(palette::kSecondaryText);
    const QColor accent = toQColor(palette::kAccent);

    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, field);
    p.setColor(QPalette::AlternateBase, background);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, dim);
    // lighter(130) multiplies the HSV value by 1.3, taking the field's 42 to about 55. It sits
    // between Midlight (about 59) and Mid (about 46).
    p.setColor(QPalette::Button, field.lighter(130));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, toQColor(palette::kRed));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, background);
    p.setColor(QPalette::ToolTipBase, field);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, field.lighter(160));
    p.setColor(QPalette::Midlight, field.lighter(140));
    p.setColor(QPalette::Mid, field.lighter(110));
    p.setColor(QPalette::Dark, background.darker(120));
    p.setColor(QPalette::Shadow, Qt::black);
    // The calls above that name no group write the disabled colours too, so this loop must come
    // after them.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, dim);
    }
    // A disabled fader's filled groove dims like the texts.
    QColor dimAccent = accent;
    // The accent keeps its hue and takes the 0.45 alpha that dim has.
    dimAccent.setAlphaF(static_cast<float>(palette::kSecondaryText.alpha));
    p.setColor(QPalette::Disabled, QPalette::Highlight, dimAccent);
    return p;
}

}  // namespace

void applyLook() {
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks): the application owns its style
    QApplication::setStyle(new PanelStyle);
    QApplication::setPalette(darkPalette());
    // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
}

}  // namespace tavrin::ui
