// The demo signal: a moving programme per channel that looks like music on a meter (beats that
// decay, louder and quieter sections, a break now and then), computed from time alone so that a
// test with an injected clock sees exactly what a demo shows.
#pragma once

namespace tavrin::sim {

// Linear peak (1.0 = full scale) of channel `channel`'s (1..16) programme `seconds` after the
// driver started. Between 0 and 1; loud sections peak close to full scale.
double demoLevel(int channel, double seconds);

// Sampling of the programme when a read asks for the peak over an interval: fine enough to catch
// every beat's attack over a 40 ms poll, bounded in work however long the interval.
inline constexpr double kDemoStepSeconds = 0.001;
inline constexpr int kDemoMaxSamples = 256;

// Highest level of the programme over [from, to] seconds (both ends included).
double demoPeak(int channel, double from, double to);

}  // namespace tavrin::sim
