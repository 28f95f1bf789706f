// What a channel's nodes pass on of the latencies their peers report, without PipeWire.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "pipewire/latency.h"

namespace tavrin::pw {
namespace {

// Checks the two steps that decide what a channel says about latency: peerLatency reads a report
// from its pod and drops one that comes from the wrong direction, and forwardedLatency works out
// what to announce. The second depends on whether the channel is paced, because only an unpaced
// channel passes its peers' figures on. The sample report gives every figure a different value, so
// a swapped or lost field shows up.
spa_latency_info reported(spa_direction direction) {
    return SPA_LATENCY_INFO(direction, .min_quantum = 2.0F, .max_quantum = 3.0F, .min_rate = 64,
                            .max_rate = 128, .min_ns = 1000, .max_ns = 2000);
}

TEST(Latency, PeersAreHeardOnlyInTheDirectionOppositeToTheSide) {
    struct Case {
        spa_direction direction;
        bool toSink;
        bool heard;
    };
    const Case cases[] = {
        {SPA_DIRECTION_OUTPUT, true, true},    // players upstream of the sink
        {SPA_DIRECTION_INPUT, true, false},    // the sink's own direction
        {SPA_DIRECTION_INPUT, false, true},    // recorders downstream of the source
        {SPA_DIRECTION_OUTPUT, false, false},  // the source's own direction
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 1024> buffer{};
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
        const spa_latency_info info = reported(c.direction);
        // The pod is written into buffer and param points there, so buffer has to outlive the
        // peerLatency call.
        const spa_pod* param = spa_latency_build(&builder, SPA_PARAM_Latency, &info);
        const auto heard = peerLatency(param, c.toSink);
        ASSERT_EQ(heard.has_value(), c.heard) << c.direction << " to sink " << c.toSink;
        if (heard) {
            EXPECT_EQ(heard->min_rate, 64U);
            EXPECT_EQ(heard->max_quantum, 3.0F);
        }
    }
    EXPECT_FALSE(peerLatency(nullptr, true));
}

TEST(Latency, UnpacedThePeersLatencyPassesOnWithWhatTheResamplersHold) {
    for (const bool toSource : {true, false}) {
        for (const std::uint32_t held : {0U, 37U}) {
            const spa_latency_info said =
                forwardedLatency(reported(SPA_DIRECTION_INPUT), toSource, false, held);
            EXPECT_EQ(said.direction, SPA_DIRECTION_INPUT);
            EXPECT_EQ(said.min_quantum, 2.0F);
            EXPECT_EQ(said.max_quantum, 3.0F);
            // Held frames add to the rate part alone: with 37 held, 64 becomes 101 and 128 becomes
            // 165, while quantum and nanoseconds stay as reported.
            EXPECT_EQ(said.min_rate, 64U + held);
            EXPECT_EQ(said.max_rate, 128U + held);
            EXPECT_EQ(said.min_ns, 1000);
            EXPECT_EQ(said.max_ns, 2000);
        }
    }
}

TEST(Latency, PacedTheSourceSaysOneCycleAndTheResamplersAndTheSinkNothing) {
    for (const std::uint32_t held : {0U, 37U}) {
        // The peer's figures are replaced, not added to: 2 to 3 quanta become exactly 1, and 64 to
        // 128 frames become just the held ones. Only the direction survives.
        const spa_latency_info source =
            forwardedLatency(reported(SPA_DIRECTION_OUTPUT), true, true, held);
        EXPECT_EQ(source.direction, SPA_DIRECTION_OUTPUT);
        EXPECT_EQ(source.min_quantum, 1.0F);
        EXPECT_EQ(source.max_quantum, 1.0F);
        EXPECT_EQ(source.min_rate, held);
        EXPECT_EQ(source.max_rate, held);
        EXPECT_EQ(source.min_ns, 0);
        EXPECT_EQ(source.max_ns, 0);

        // The same held count must not show up on the sink side, so even 37 gives 0.
        const spa_latency_info sink =
            forwardedLatency(reported(SPA_DIRECTION_INPUT), false, true, held);
        EXPECT_EQ(sink.direction, SPA_DIRECTION_INPUT);
        EXPECT_EQ(sink.min_quantum, 0.0F);
        EXPECT_EQ(sink.max_quantum, 0.0F);
        EXPECT_EQ(sink.min_rate, 0U);
        EXPECT_EQ(sink.max_rate, 0U);
        EXPECT_EQ(sink.max_ns, 0);
    }
}

}  // namespace
}  // namespace tavrin::pw
