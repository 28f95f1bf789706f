/*
 * Maps fader positions to gains along a straight line in dB, with a jump to one silent gain at the
 * very bottom, and builds the read-outs and the handling of requested gains on that pair of
 * conversions.
 */
#include "panel/fader_law.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tavrin::panel {

// Position 0.5 gives 0.5 * 72 - 60 = -24 dB; just above 0.001 the gain is still about -59.9 dB, at
// 0.001 it drops to -100.
float gainForPosition(double position) {
    if (position <= kSilencePosition) {
        return kSilentGainDb;
    }
    return static_cast<float>(position * kFaderSpanDb + kFaderFloorDb);
}

double positionForGain(float gainDb) {
    if (gainDb <= static_cast<float>(kFaderFloorDb)) {
        return 0.0;
    }
    return std::min((static_cast<double>(gainDb) - kFaderFloorDb) / kFaderSpanDb, 1.0);
}

float heldGain(float reportedDb) {
    if (std::isinf(reportedDb)) {
        return gainForPosition(positionForGain(reportedDb));
    }
    return reportedDb;
}

double detented(double position) {
    if (position > kSilencePosition && std::fabs(gainForPosition(position)) < kDetentDb) {
        return kUnityPosition;
    }
    return position;
}

std::string readoutText(float gainDb) {
    if (gainDb <= kReadoutSilenceDb) {
        return "-\u221E";
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%+.1f", static_cast<double>(gainDb));
    return text.data();
}

bool isBoost(float gainDb) {
    return gainDb > kBoostThresholdDb;
}

std::string valueText(float gainDb) {
    return readoutText(gainDb) + " dB";
}

std::optional<double> positionForRequest(double gainDb) {
    if (!std::isfinite(gainDb)) {
        return std::nullopt;
    }
    // Clamped while still a double, so that narrowing to float stays in range: 1e300 becomes 12
    // dB, position 1.0.
    const double top = kFaderFloorDb + kFaderSpanDb;
    return positionForGain(
        static_cast<float>(std::clamp(gainDb, static_cast<double>(kSilentGainDb), top)));
}

}  // namespace tavrin::panel
