/*
 * Pins the fader's arithmetic between position (0 to 1), gain in decibels and the text shown. The
 * scale is linear, gain = position * 72 - 60, so the top is +12 dB, and the lowest thousandth
 * counts as silence. Gains from the driver and requests from assistive technology are clamped on
 * their way to a position, while heldGain() keeps a finite reported gain untouched.
 */
#include "panel/fader_law.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::panel {
namespace {

TEST(FaderLaw, UnityIsExactlyFiveSixthsAndZeroDecibels) {
    // 60 / 72 is 5/6. The comparisons are exact, so unity must survive the way to a position and
    // back without drift.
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
    // Silence includes position 0.001 itself. Just above it, 0.0011 * 72 - 60 is about -59.92,
    // which reads "-59.9".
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
    // -59.95 dB lies at 0.05 / 72, about 0.0007, which is under the silence limit and so reads as
    // infinity. Boost agrees with the rounded readout: 0.04 shows "+0.0" and is none, 0.06 shows
    // "+0.1" and is one.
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
        // Readout and boost are taken from the gain at the fader's position, not from the
        // driver's: 20 dB comes back as 12.
        const float shown = gainForPosition(position);
        EXPECT_EQ(readoutText(shown), c.readout);
        EXPECT_EQ(isBoost(shown), c.boost);
    }
}

TEST(FaderLaw, DetentCatchesWithinSixTenthsOfADecibel) {
    // Turns decibels into an unclamped position. The catch range excludes its ends: 0.59 dB snaps
    // to unity, while 0.6 dB stays where it is, so "+0.6" and "-0.6" can still be set.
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

TEST(FaderLaw, AssistiveValueTextIsTheReadoutWithItsUnit) {
    const struct {
        // -99 dB is finite but below the fader's range, so it reads as infinity too.
        float gain;
        const char* text;
    } cases[] = {
        {-100.0F, "-\u221E dB"}, {-99.0F, "-\u221E dB"}, {-59.92F, "-59.9 dB"},
        {-6.0F, "-6.0 dB"},      {0.0F, "+0.0 dB"},      {12.0F, "+12.0 dB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        EXPECT_EQ(valueText(c.gain), c.text);
    }
}

TEST(FaderLaw, AssistiveRequestsAreValidatedAndHeldWithinTheRange) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const double refused : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(positionForRequest(refused).has_value());
    }
    // Finite requests are clamped, even 1e300, which no float can hold. The expected values for
    // -59.9 and 11.9 pass through float because the request does; the plain doubles would differ
    // by more than EXPECT_DOUBLE_EQ allows.
    const struct {
        double gain;
        double position;
    } cases[] = {
        {-1e300, 0.0},
        {-100.0, 0.0},
        {-60.0, 0.0},
        {-59.9, (static_cast<double>(-59.9F) + 60.0) / 72.0},
        {-6.0, 0.75},
        {0.0, kUnityPosition},
        {11.9, (static_cast<double>(11.9F) + 60.0) / 72.0},
        {12.0, 1.0},
        {12.1, 1.0},
        {1e300, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        const auto position = positionForRequest(c.gain);
        ASSERT_TRUE(position.has_value());
        EXPECT_DOUBLE_EQ(*position, c.position);
    }
}

// What the panel writes back for a channel the user left alone is what the driver reported, to
// the bit, also where the fader shows something else: below its floor, above its top, or in
// between at a gain its positions do not hit exactly.
TEST(FaderLaw, AHeldGainIsTheReportedOneUnlessInfinite) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Only the infinities are replaced, each by a finite gain for its end. -1000 and 20 are
    // outside the fader's range yet stay as reported.
    const struct {
        float reported;
        float held;
    } cases[] = {
        {-78.07F, -78.07F}, {-100.0F, -100.0F},   {-60.0F, -60.0F},
        {-7.863F, -7.863F}, {0.0F, 0.0F},         {12.0F, 12.0F},
        {20.0F, 20.0F},     {-1000.0F, -1000.0F}, {-kInfinity, kSilentGainDb},
        {kInfinity, 12.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        EXPECT_EQ(heldGain(c.reported), c.held);
    }
}

}  // namespace
}  // namespace tavrin::panel
