#pragma once

namespace tavrin::ui {

// The panel's dark look, whatever the desktop's theme: Fusion with the panel's palette.
void applyLook();

}  // namespace tavrin::ui
