// Levels as the meters read them: post-fader, and the peak since the previous read, with time
// moved by hand.
#include <gtest/gtest.h>

#include "sim_support.h"

namespace tavrin::sim::testing {
namespace {

namespace sel = driver::selector;

// The level is linear, with 1.0 as full scale, unlike the gains, which are in decibels.
Signal level(float v) {
    return Signal{Signal::Kind::Level, v};
}

TEST(SimLevels, ArePostFader) {
    struct Case {
        const char* what;
        Signal signal;
        float gainDb;
        bool mute;
        double expected;
    };
    // The expected value is the signal times 10^(gain/20): -99.9 dB gives 10^-4.995, about
    // 1.01158e-5, while -100 dB and below give exactly zero. Gains above +12 dB are held at
    // 10^0.6, about 3.981.
    const std::vector<Case> cases{
        {"unity", level(0.5F), 0.0F, false, 0.5},
        {"-6.02 dB halves", level(0.5F), -6.0206F, false, 0.25},
        {"+6.02 dB doubles", level(0.5F), 6.0206F, false, 1.0},
        {"above full scale before the fader", level(2.0F), 0.0F, false, 2.0},
        {"-99.9 dB is not yet silence", level(1.0F), -99.9F, false, 1.01158e-5},
        {"-100 dB is silence", level(1.0F), -100.0F, false, 0.0},
        {"below -100 dB is silence", level(1.0F), -150.0F, false, 0.0},
        {"muted", level(1.0F), 0.0F, true, 0.0},
        {"no signal", Signal{}, 6.0F, false, 0.0},
        {"a gain beyond the fader's top is held there", level(1.0F), 3e38F, false, 3.9810717},
        {"+12 dB, the top", level(1.0F), 12.0F, false, 3.9810717},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        SimulatedDriver d(clock.now());
        std::vector<float> gains(16, 0.0F);
        gains[4] = c.gainDb;
        std::vector<std::int32_t> mutes(16, 0);
        mutes[4] = c.mute ? 1 : 0;
        ASSERT_EQ(set(d, kPlugIn, sel::kGains, numbers(gains)), 0);
        ASSERT_EQ(set(d, kPlugIn, sel::kMutes, numbers(mutes)), 0);
        ASSERT_EQ(d.setSignal(5, c.signal), 0);
        // This read closes the interval that began before the signal and fader were set, so the
        // next one covers only 40 ms of settled conditions.
        readLevels(d);
        clock.t += 40ms;

        const std::vector<double> levels = readLevels(d);
        ASSERT_EQ(levels.size(), 16U);
        // The tolerance is relative, so where silence is expected it shrinks to zero and the level
        // must be exactly 0.
        EXPECT_NEAR(levels[4], c.expected, c.expected * 1e-4);
        for (std::size_t k = 0; k < 16; ++k) {
            if (k != 4) {
                EXPECT_EQ(levels[k], 0.0) << "channel " << k + 1;
            }
        }
    }
}

// The signal lasts from 10 to 15 ms and the read comes at 40 ms. Reading also starts a new
// interval, which is why the second read finds nothing.
TEST(SimLevels, ATransientBetweenTwoReadsIsReportedOnceThenGone) {
    FakeClock clock;
    SimulatedDriver d(clock.now());
    readLevels(d);

    clock.t += 10ms;
    ASSERT_EQ(d.setSignal(3, level(0.8F)), 0);
    clock.t += 5ms;
    ASSERT_EQ(d.setSignal(3, Signal{}), 0);
    clock.t += 25ms;
    EXPECT_EQ(readLevels(d)[2], static_cast<double>(0.8F));
    clock.t += 40ms;
    EXPECT_EQ(readLevels(d)[2], 0.0);
}

// The peak is taken after the fader, using the settings that applied at each moment. Applying the
// fader only at read time would lose the loud first 10 ms on both channels.
TEST(SimLevels, TheFaderInForceAtTheTimeCounts) {
    FakeClock clock;
    SimulatedDriver d(clock.now());
    ASSERT_EQ(d.setSignal(1, level(1.0F)), 0);
    ASSERT_EQ(d.setSignal(2, level(1.0F)), 0);
    readLevels(d);

    // Loud for 10 ms, then channel 1 muted and channel 2 pulled to silence before the next read.
    clock.t += 10ms;
    ASSERT_EQ(set(d, kPlugIn, sel::kMutes, numbers<std::int32_t>({1, 0})), 0);
    ASSERT_EQ(set(d, kPlugIn, sel::kGains, numbers<float>({0.0F, -100.0F})), 0);
    clock.t += 30ms;
    // Both channels still report 1.0 from before the change; only the following read, whose whole
    // interval lies after it, gives zero.
    std::vector<double> levels = readLevels(d);
    EXPECT_EQ(levels[0], 1.0);
    EXPECT_EQ(levels[1], 1.0);
    clock.t += 40ms;
    levels = readLevels(d);
    EXPECT_EQ(levels[0], 0.0);
    EXPECT_EQ(levels[1], 0.0);

    // Unmuted: a steady signal shows on every read, not only the first.
    ASSERT_EQ(set(d, kPlugIn, sel::kMutes, numbers<std::int32_t>({0})), 0);
    // A read must not use up a signal that is still sounding: each new interval has to pick the
    // level up again.
    for (int read = 0; read < 3; ++read) {
        clock.t += 40ms;
        EXPECT_EQ(readLevels(d)[0], 1.0) << "read " << read;
    }
}

TEST(SimLevels, AreAnsweredAsSixteenFloats) {
    SimulatedDriver d;
    d.startDemo();
    // The raw answer is fetched because readLevels returns doubles and would hide the number type.
    // It is kept in a local value since the array below is a reference into it.
    const hal::Value v = get(d, kPlugIn, sel::kLevels).value;
    const auto& array = std::get<hal::Array>(v);
    ASSERT_EQ(array.size(), 16U);
    for (const hal::Entry& e : array) {
        EXPECT_TRUE(std::holds_alternative<float>(std::get<hal::Number>(e).value));
    }
}

}  // namespace
}  // namespace tavrin::sim::testing
