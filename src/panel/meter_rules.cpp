/*
 * Turns linear levels into decibels, and those into the bar's lit share, its colour and the text
 * and number read aloud; the decay works on the linear level.
 */
#include "panel/meter_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tavrin::panel {

float decayed(float shown, float reading) {
    return std::fmax(shown * kDecayPerTick, reading);
}

bool needsRedraw(float drawnLevel, float shownLevel) {
    return std::fabs(drawnLevel - shownLevel) > kRedrawThreshold;
}

// A level of 0.5 gives about -6.0 dB, which lights 54/60 = 0.9 of the bar, in amber.
float levelDb(float level) {
    return level > kSilentLevel ? 20.0F * log10f(level) : -100.0F;
}

float barFraction(float db) {
    return std::max(std::min((db - kMeterFloorDb) / -kMeterFloorDb, 1.0F), 0.0F);
}

BarColour barColour(float db) {
    if (db > kRedAboveDb) {
        return BarColour::Red;
    }
    return db > kAmberAboveDb ? BarColour::Amber : BarColour::Cyan;
}

std::string levelText(float level) {
    const float db = levelDb(level);
    // Levels between 1e-6 and 1e-5 come out of levelDb below -100, so equality would miss them.
    if (db <= -100.0F) {
        return "-\u221E";
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f dBFS", static_cast<double>(db));
    return text.data();
}

float levelValue(float level) {
    return std::clamp(levelDb(level), kMeterFloorDb, kMeterTopDb);
}

}  // namespace tavrin::panel
