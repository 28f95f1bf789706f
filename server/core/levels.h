// Levels as every driver makes them: the fader's effect on a channel's audio, and the number a
// levels read reports.
#pragma once

namespace tavrin::core {

// Linear factor of the fader: 0 when muted or at or below the silent gain, 10^(dB/20) otherwise.
double faderFactor(float gainDb, bool mute);

// The gain whose factor is `factor`, a linear amplitude as a desktop's volume is: the silent gain
// at 0 (or NaN), the loudest gain at and above its factor; the inverse of faderFactor between.
float gainForFactor(double factor);

// A post-fader level as the driver reports it: a finite float, saturating at the largest one.
float reportedLevel(double level);

}  // namespace tavrin::core
