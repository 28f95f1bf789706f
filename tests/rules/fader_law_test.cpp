#include "panel/fader_law.h"

#include <gtest/gtest.h>

namespace tavrin::panel {
namespace {

TEST(FaderLaw, UnityIsExactlyFiveSixthsAndZeroDecibels) {
    EXPECT_EQ(kUnityPosition, 5.0 / 6.0);
    EXPECT_EQ(gainForPosition(kUnityPosition), 0.0F);
    EXPECT_EQ(positionForGain(0.0F), kUnityPosition);
}

struct PositionCase {
    double position;
    float gain;
    const char* readout;
    bool boost;
};

TEST(FaderLaw, PositionToGainAndReadout) {
    const PositionCase cases[] = {
        {0.0, -100.0F, "-\u221E", false},
        {0.001, -100.0F, "-\u221E", false},
        {0.0011, static_cast<float>(0.0011 * 72 - 60), "-59.9", false},
        {0.75, -6.0F, "-6.0", false},
        {5.0 / 6.0, 0.0F, "+0.0", false},
        {1.0, 12.0F, "+12.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const float gain = gainForPosition(c.position);
        EXPECT_FLOAT_EQ(gain, c.gain);
        EXPECT_EQ(readoutText(gain), c.readout);
        EXPECT_EQ(isBoost(gain), c.boost);
    }
}

struct GainCase {
    float gain;
    double position;
    const char* readout;
    bool boost;
};

TEST(FaderLaw, DriverGainToPositionClampsAndRoundTrips) {
    const GainCase cases[] = {
        {-100.0F, 0.0, "-\u221E", false},
        {-60.0F, 0.0, "-\u221E", false},
        {-59.95F, (-59.95F + 60.0) / 72.0, "-\u221E", false},  // below the silence position
        {-6.0F, 0.75, "-6.0", false},
        {0.04F, (0.04F + 60.0) / 72.0, "+0.0", false},
        {0.06F, (0.06F + 60.0) / 72.0, "+0.1", true},
        {20.0F, 1.0, "+12.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        const double position = positionForGain(c.gain);
        EXPECT_DOUBLE_EQ(position, c.position);
        const float shown = gainForPosition(position);
        EXPECT_EQ(readoutText(shown), c.readout);
        EXPECT_EQ(isBoost(shown), c.boost);
    }
}

TEST(FaderLaw, DetentCatchesWithinSixTenthsOfADecibel) {
    const auto at = [](double db) { return (db + 60.0) / 72.0; };
    EXPECT_EQ(detented(at(0.59)), kUnityPosition);
    EXPECT_EQ(detented(at(-0.59)), kUnityPosition);
    EXPECT_EQ(detented(at(0.6)), at(0.6));
    EXPECT_EQ(detented(at(-0.6)), at(-0.6));
    EXPECT_EQ(readoutText(gainForPosition(at(0.6))), "+0.6");
    EXPECT_EQ(readoutText(gainForPosition(at(-0.6))), "-0.6");
    // The bottom is silence, not a detent.
    EXPECT_EQ(detented(0.0), 0.0);
}

}  // namespace
}  // namespace tavrin::panel
