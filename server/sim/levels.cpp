/*
 * Turns gains and signals into linear amplitudes, with 1.0 as full scale, and narrows levels to
 * floats for reporting.
 */
#include "sim/levels.h"

#include <cmath>
#include <limits>

#include "sim/demo_programme.h"

namespace tavrin::sim {

double faderFactor(float gainDb, bool mute) {
    if (mute || gainDb <= driver::kSilentGainDb) {
        return 0.0;
    }
    // A gain of -6 dB gives about 0.501, and +20 dB gives 10.
    return std::pow(10.0, static_cast<double>(gainDb) / 20.0);
}

double signalPeak(const Signal& signal, int channel, double from, double to) {
    switch (signal.kind) {
        case Signal::Kind::Level:
            return static_cast<double>(signal.level);
        case Signal::Kind::Demo:
            return demoPeak(channel, from, to);
        case Signal::Kind::Off:
            break;
    }
    return 0.0;
}

float reportedLevel(double level) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(level) || level <= 0.0) {
        return 0.0F;
    }
    // A double beyond the float range has no defined conversion, so it is pinned to the largest
    // float, infinity included.
    return level >= kMax ? std::numeric_limits<float>::max() : static_cast<float>(level);
}

}  // namespace tavrin::sim
