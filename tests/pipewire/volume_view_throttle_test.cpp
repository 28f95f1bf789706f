// When the desktop's view of the channels' volumes catches up: a change after a quiet interval
// at once, a stream of changes at most once an interval, each channel that changed once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "pipewire/volume_view_throttle.h"

namespace tavrin::pw {
namespace {

using namespace std::chrono_literals;
using Clock = VolumeViewThrottle::Clock;

constexpr auto kInterval = 250ms;
const Clock::time_point kStart = Clock::time_point{} + 1h;

// The channels (1-based) in a take, for readable failures.
std::vector<int> shown(const VolumeViewThrottle::Channels& channels) {
    std::vector<int> numbers;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        if (channels[k]) {
            numbers.push_back(static_cast<int>(k) + 1);
        }
    }
    return numbers;
}

TEST(VolumeViewThrottle, AChangeAfterAQuietIntervalIsShownAtOnce) {
    VolumeViewThrottle throttle(kInterval);
    EXPECT_FALSE(throttle.due());
    EXPECT_EQ(shown(throttle.take(kStart)), std::vector<int>{});
    throttle.changed(15, kStart);
    EXPECT_EQ(throttle.due(), kStart);
    EXPECT_EQ(shown(throttle.take(kStart)), std::vector<int>{16});
    EXPECT_FALSE(throttle.due()) << "nothing is left to show";

    throttle.changed(0, kStart + kInterval);
    EXPECT_EQ(throttle.due(), kStart + kInterval) << "a whole interval after the last show";
}

TEST(VolumeViewThrottle, AStreamOfChangesIsShownOnceAnIntervalWithEveryChannelThatMoved) {
    VolumeViewThrottle throttle(kInterval);
    throttle.changed(0, kStart);
    ASSERT_EQ(shown(throttle.take(kStart)), std::vector<int>{1});

    // Gains set every 20 ms on channels 1 and 16, and one mute on channel 8.
    for (auto t = kStart + 20ms; t < kStart + kInterval; t += 20ms) {
        throttle.changed(0, t);
        throttle.changed(15, t);
        EXPECT_EQ(throttle.due(), kStart + kInterval);
        EXPECT_EQ(shown(throttle.take(t)), std::vector<int>{}) << "not due yet";
    }
    throttle.changed(7, kStart + 200ms);
    EXPECT_EQ(shown(throttle.take(kStart + kInterval - 1ns)), std::vector<int>{});
    EXPECT_EQ(shown(throttle.take(kStart + kInterval)), (std::vector<int>{1, 8, 16}));
    EXPECT_EQ(shown(throttle.take(kStart + 2 * kInterval)), std::vector<int>{})
        << "each change is shown once";

    // Late service: the next change waits for the interval after the late show, not the due time.
    throttle.changed(3, kStart + kInterval + 10ms);
    EXPECT_EQ(throttle.due(), kStart + 2 * kInterval);
}

TEST(VolumeViewThrottle, AChannelShownAtOnceIsNotShownAgainButTheOthersStillAre) {
    VolumeViewThrottle throttle(kInterval);
    throttle.changed(0, kStart);
    throttle.take(kStart);
    throttle.changed(0, kStart + 10ms);
    throttle.changed(15, kStart + 10ms);
    throttle.shownAtOnce(0);  // the desktop moved channel 1's slider: shown where it ended, at once
    EXPECT_EQ(shown(throttle.take(kStart + kInterval)), std::vector<int>{16});
}

}  // namespace
}  // namespace tavrin::pw
