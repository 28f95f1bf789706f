/*
 * Converts between fader decibels and linear factors, and turns a measured level into a finite
 * float fit to report.
 */
#include "core/levels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "contract/properties.h"

namespace tavrin::core {

double faderFactor(float gainDb, bool mute) {
    if (mute || gainDb <= driver::kSilentGainDb) {
        return 0.0;
    }
    return std::pow(10.0, static_cast<double>(gainDb) / 20.0);
}

float gainForFactor(double factor) {
    // Negated so that NaN, which fails every comparison, lands here as well.
    if (!(factor > 0.0)) {
        return driver::kSilentGainDb;
    }
    const double db = 20.0 * std::log10(factor);
    return static_cast<float>(std::clamp(db, static_cast<double>(driver::kSilentGainDb),
                                         static_cast<double>(driver::kLoudestGainDb)));
}

float reportedLevel(double level) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(level) || level <= 0.0) {
        return 0.0F;
    }
    // Compared before the cast, since a double beyond float's range must not be converted.
    return level >= kMax ? std::numeric_limits<float>::max() : static_cast<float>(level);
}

}  // namespace tavrin::core
