/*
 * Pins the meter's arithmetic from a linear level to what is shown. decayed() smooths the level
 * tick by tick, levelDb() turns it into decibels, and barFraction() and barColour() derive the bar
 * from those on a 60 dB scale. Assistive technology gets a text and a number from the level
 * itself.
 */
#include "panel/meter_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::panel {
namespace {

TEST(MeterRules, RisesAtOnceAndFallsByTheFloatFactor) {
    float shown = decayed(0.1F, 0.5F);
    EXPECT_EQ(shown, 0.5F);
    shown = decayed(shown, 0.0F);
    // The expected value is computed in float as well, so the comparison can be exact.
    EXPECT_EQ(shown, 0.5F * 0.82F);
    shown = decayed(shown, 0.0F);
    EXPECT_EQ(shown, 0.5F * 0.82F * 0.82F);
}

TEST(MeterRules, NanOnEitherSideIsIgnored) {
    // A NaN reading counts as silence and the bar falls; a NaN already shown gives way to the new
    // reading.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(decayed(0.5F, nan), 0.5F * 0.82F);
    EXPECT_EQ(decayed(nan, 0.25F), 0.25F);
}

TEST(MeterRules, FullScaleEmptiesAfterThirtyFiveTicks) {
    float shown = 1.0F;
    int ticks = 0;
    // Each tick takes off about 1.72 dB: 34 ticks reach -58.6 dB, the 35th passes -60 and empties
    // the bar.
    while (barFraction(levelDb(shown)) > 0.0F) {
        shown = decayed(shown, 0.0F);
        ++ticks;
    }
    EXPECT_EQ(ticks, 35);
}

TEST(MeterRules, RedrawOnlyOnAMoveAboveTheThreshold) {
    EXPECT_FALSE(needsRedraw(0.5F, 0.5F));
    EXPECT_FALSE(needsRedraw(0.0F, 1e-5F));
    EXPECT_TRUE(needsRedraw(0.0F, 2e-5F));
}

struct BarCase {
    float level;
    float fraction;
    BarColour colour;
};

TEST(MeterRules, BarLengthAndColour) {
    // The inverse of 20 * log10(level). The cases scale it by 0.999 and 1.001, about 0.009 dB to
    // either side, so that rounding in pow() cannot decide the colour.
    const float oneDbDown = std::pow(10.0F, -1.0F / 20.0F);
    const float nineDbDown = std::pow(10.0F, -9.0F / 20.0F);
    const BarCase cases[] = {
        {1.0F, 1.0F, BarColour::Red},
        {2.0F, 1.0F, BarColour::Red},
        {oneDbDown * 1.001F, (20.0F * std::log10(oneDbDown * 1.001F) + 60) / 60, BarColour::Red},
        {oneDbDown * 0.999F, (20.0F * std::log10(oneDbDown * 0.999F) + 60) / 60, BarColour::Amber},
        {0.5F, (20.0F * std::log10(0.5F) + 60.0F) / 60.0F, BarColour::Amber},
        {0.1F, 2.0F / 3.0F, BarColour::Cyan},
        {nineDbDown * 0.999F, (20.0F * std::log10(nineDbDown * 0.999F) + 60) / 60, BarColour::Cyan},
        {nineDbDown * 1.001F, (20.0F * std::log10(nineDbDown * 1.001F) + 60) / 60,
         BarColour::Amber},
        {0.001F, 0.0F, BarColour::Cyan},
        {0.0F, 0.0F, BarColour::Cyan},
        {std::numeric_limits<float>::quiet_NaN(), 0.0F, BarColour::Cyan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const float db = levelDb(c.level);
        EXPECT_NEAR(barFraction(db), c.fraction, 1e-5);
        EXPECT_EQ(barColour(db), c.colour);
    }
    // The limits are tested directly in decibels, where they are exact; each belongs to the
    // quieter colour.
    EXPECT_EQ(barColour(-1.0F), BarColour::Amber);
    EXPECT_EQ(barColour(-9.0F), BarColour::Cyan);
}

TEST(MeterRules, AssistiveTechnologyReadsTheLevelInDbfsWithinTheScale) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The value is held between -60 and 0, but the text goes on beyond both ends: 0.0005 reads
    // "-66.0 dBFS" with a value of -60. Far lower, as at 2e-6 (about -114 dB), the text becomes
    // minus infinity.
    const struct {
        float level;
        const char* text;
        float value;
    } cases[] = {
        {2.0F, "6.0 dBFS", 0.0F},
        {1.0F, "0.0 dBFS", 0.0F},
        {0.25F, "-12.0 dBFS", 20.0F * std::log10(0.25F)},
        {0.001F, "-60.0 dBFS", -60.0F},
        {0.0005F, "-66.0 dBFS", -60.0F},
        {2e-5F, "-94.0 dBFS", -60.0F},
        {2e-6F, "-\u221E", -60.0F},
        {0.0F, "-\u221E", -60.0F},
        {nan, "-\u221E", -60.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(levelText(c.level), c.text);
        EXPECT_NEAR(levelValue(c.level), c.value, 1e-4);
    }
}

}  // namespace
}  // namespace tavrin::panel
