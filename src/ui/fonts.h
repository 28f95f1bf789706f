// The fonts of the window's texts. The layout was drawn for the desktop's narrow interface font;
// PT Sans has metrics close to it, so the window's texts are set in PT Sans where it is installed
// and in the desktop's own font elsewhere.
#pragma once

#include <QFont>

class QLabel;

namespace tavrin::ui {

// The interface font at `size` points (one point is one pixel at standard density).
QFont interfaceFont(double size);

// A one-line label whose text is wider than `room` takes the narrow width of the same family,
// as the desktop tightens a label's text before cutting it. Nothing changes where the family
// has no narrow width installed.
void narrowToFit(QLabel* label, int room);

}  // namespace tavrin::ui
