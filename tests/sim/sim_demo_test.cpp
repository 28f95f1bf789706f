// The demo programme: lively like music, different per channel, the same for the same time, and
// read as a true peak over each interval.
#include <algorithm>

#include <gtest/gtest.h>

#include "sim/demo_programme.h"
#include "sim_support.h"

namespace tavrin::sim::testing {
namespace {

// Reads every 40 ms for two minutes, as the panel's meters would.
std::vector<double> twoMinutesOfReads(int channel) {
    FakeClock clock;
    SimulatedDriver d(clock.now());
    EXPECT_EQ(d.setSignal(channel, Signal{Signal::Kind::Demo, 0.0F}), 0);
    std::vector<double> reads;
    for (int i = 0; i < 3000; ++i) {
        clock.t += 40ms;
        reads.push_back(readLevels(d)[static_cast<std::size_t>(channel - 1)]);
    }
    return reads;
}

TEST(SimDemo, MovesLikeMusicAndDiffersPerChannel) {
    std::vector<std::vector<double>> byChannel;
    for (int channel : {1, 2, 3, 16}) {
        SCOPED_TRACE(channel);
        const std::vector<double> reads = twoMinutesOfReads(channel);
        const auto [low, high] = std::minmax_element(reads.begin(), reads.end());
        EXPECT_GE(*high, 0.9) << "loud passages peak near full scale";
        EXPECT_LE(*high, 1.0);
        EXPECT_GT(*low, 0.0) << "never dead silence";
        int quiet = 0;
        int longestQuiet = 0;
        int changes = 0;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            quiet = reads[i] <= 0.1 ? quiet + 1 : 0;
            longestQuiet = std::max(longestQuiet, quiet);
            changes += i > 0 && std::abs(reads[i] - reads[i - 1]) > 1e-3 ? 1 : 0;
        }
        EXPECT_GE(longestQuiet, 125) << "a quiet passage of five seconds or more";
        EXPECT_GT(changes, 2000) << "the meter moves on most reads";
        byChannel.push_back(reads);
    }
    for (std::size_t a = 0; a < byChannel.size(); ++a) {
        for (std::size_t b = a + 1; b < byChannel.size(); ++b) {
            EXPECT_NE(byChannel[a], byChannel[b]);
        }
    }
    EXPECT_EQ(twoMinutesOfReads(2), byChannel[1]) << "a function of time alone";
}

TEST(SimDemo, PeakOverAnIntervalMissesNoBeat) {
    // From one poll to close to a minute between reads, the sampled peak is never below the level
    // a much finer scan of the same interval finds.
    struct Case {
        double from;
        double length;
    };
    const std::vector<Case> cases{
        {0.0, 0.04}, {3.21, 0.04}, {17.0, 0.5}, {40.0, 10.0}, {95.5, 45.0}};
    for (int channel : {1, 7, 16}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "channel " << channel << " from " << c.from << " for " << c.length);
            constexpr int kFine = 100000;
            double scanned = 0.0;
            for (int i = 0; i <= kFine; ++i) {
                scanned = std::max(scanned, demoLevel(channel, c.from + c.length * i / kFine));
            }
            const double peak = demoPeak(channel, c.from, c.from + c.length);
            EXPECT_GE(peak, scanned - 2e-3);
            EXPECT_LE(peak, 1.0);
        }
    }
}

TEST(SimDemo, AReadAfterAnHourStillFindsLoudPassages) {
    // The work per read is bounded, so a long gap is sampled more coarsely; it still sees the
    // programme's loud parts.
    EXPECT_GE(demoPeak(5, 10.0, 3610.0), 0.85);
}

}  // namespace
}  // namespace tavrin::sim::testing
