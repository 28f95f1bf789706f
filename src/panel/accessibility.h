// What assistive technology reads from the panel's own widgets: the fader as a slider whose value
// is its read-out in dB, the meter as a read-only indicator of the level in dBFS.
#pragma once

namespace tavrin {

// Registers the panel's accessibility interfaces with Qt; safe to call more than once.
void installAccessibility();

}  // namespace tavrin
