#pragma once

namespace tavrin::ui {

// The panel's dark look, whatever the desktop's theme: the panel's style and palette, for the
// whole application.
void applyLook();

}  // namespace tavrin::ui
