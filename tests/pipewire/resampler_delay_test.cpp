// The frames a channel's resamplers hold, in the graph's frames, without PipeWire.
#include <gtest/gtest.h>

#include <cstdint>

#include "pipewire/resampler_delay.h"

namespace tavrin::pw {
namespace {

TEST(ResamplerDelay, BothConvertersInTheGraphsFrames) {
    struct Case {
        std::uint64_t sinkHeld;    // at the graph's rate
        std::uint64_t sourceHeld;  // at the channel's
        std::uint32_t channelRate;
        std::uint32_t graphRate;
        std::uint32_t frames;
    };
    const Case cases[] = {
        {0, 0, 48000, 48000, 0},    // the same rate: nothing resampled
        {36, 0, 44100, 48000, 36},  // the sink's, already in the graph's frames
        {0, 32, 44100, 48000, 35},  // 34.83 graph frames
        {36, 32, 44100, 48000, 71}, {0, 64, 96000, 48000, 32},
        {0, 1, 96000, 48000, 1},                               // half a frame rounds up
        {0, 1, 88200, 44100, 1},    {0, 2, 192000, 48000, 1},  // half a frame again
        {0, 1, 192000, 48000, 0},                              // a quarter rounds down
        {10, 32, 44100, 0, 10},                                // the graph's rate not known yet
        {10, 32, 0, 48000, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resamplerFrames(c.sinkHeld, c.sourceHeld, c.channelRate, c.graphRate), c.frames)
            << c.sinkHeld << " + " << c.sourceHeld << " at " << c.channelRate << " in "
            << c.graphRate;
    }
}

}  // namespace
}  // namespace tavrin::pw
