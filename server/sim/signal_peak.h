// What a simulated channel's source plays, as the peak a meter would see before the fader.
#pragma once

#include "core/simulation.h"

namespace tavrin::sim {

// Peak of `signal` on channel `channel` (1..16) over [from, to], in seconds since the driver
// started, before the fader.
double signalPeak(const core::Signal& signal, int channel, double from, double to);

}  // namespace tavrin::sim
