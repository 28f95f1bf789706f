// The demo signal: a moving programme per channel that looks like music on a meter (beats that
// decay, louder and quieter sections, a break now and then), computed from time alone so that a
// test with an injected clock sees exactly what a demo shows.
#pragma once

namespace tavrin::sim {

// Linear peak (1.0 = full scale) of channel `channel`'s (1..16) programme `seconds` after the
// driver started. Between 0 and 1; loud sections peak close to full scale.
double demoLevel(int channel, double seconds);

// Sampling of the programme when a read asks for the peak over an interval, bounded in work
// however long the interval. Every hit is sampled where it peaks, at the end of its attack (a new
// section starts with one too); the grid between them only follows the slow swell of the
// sustained part, which moves less than 0.1 % of full scale in 10 ms.
inline constexpr double kDemoStepSeconds = 0.01;
inline constexpr int kDemoMaxSamples = 256;

// Highest level of the programme over [from, to] seconds (both ends included).
double demoPeak(int channel, double from, double to);

}  // namespace tavrin::sim
