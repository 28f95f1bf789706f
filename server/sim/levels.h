// What a channel's meter shows: the source's peak before the fader, and the fader's effect on it.
#pragma once

#include "sim/simulated_driver.h"

namespace tavrin::sim {

// Linear factor of the fader: 0 when muted or at or below the silent gain, 10^(dB/20) otherwise.
double faderFactor(float gainDb, bool mute);

// Peak of `signal` on channel `channel` (1..16) over [from, to], in seconds since the driver
// started, before the fader.
double signalPeak(const Signal& signal, int channel, double from, double to);

// A post-fader level as the driver reports it: a finite float, saturating at the largest one.
float reportedLevel(double level);

}  // namespace tavrin::sim
