#pragma once

namespace tavrin::ui {

// The panel's dark look, whatever the desktop's theme: Fusion with the panel's palette, and
// sliders that jump to a click on their groove.
void applyLook();

}  // namespace tavrin::ui
