// The listening feed without PipeWire: how late it plays in either order of the cycle's two
// ends, that what it plays is the channel's audio through the listen level sample for sample,
// and that it neither clicks on a resampler's uneven blocks nor drifts late.
#include "pipewire/listen_feed.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace tavrin::pw {
namespace {

// A channel whose every sample says where it stands: sample n of the left plane is n, of the
// right -n, so a lag or a lost frame shows as a wrong number.
struct Channel {
    std::size_t next = 1;
    void feed(ListenFeed& feed, std::size_t frames) {
        std::vector<float> left(frames);
        std::vector<float> right(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = static_cast<float>(next + i);
            right[i] = -left[i];
        }
        next += frames;
        const std::array<const float*, 2> planes{left.data(), right.data()};
        feed.write(planes, frames);
    }
};

struct Listener {
    std::vector<float> left;
    std::vector<float> right;
    void take(ListenFeed& feed, std::size_t frames) {
        std::vector<float> l(frames, 99.0F);
        std::vector<float> r(frames, 99.0F);
        const std::array<float*, 2> out{l.data(), r.data()};
        feed.read(out, frames);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
};

TEST(ListenFeed, PlaysTheMarginLateOrABlockMoreWhicheverEndRunsFirst) {
    constexpr std::size_t kBlock = 256;
    for (const bool channelFirst : {true, false}) {
        SCOPED_TRACE(channelFirst ? "channel first" : "stream first");
        ListenFeed feed;
        feed.setLevel(1.0F);
        Channel channel;
        Listener listener;
        for (int cycle = 0; cycle < 40; ++cycle) {
            if (channelFirst) {
                channel.feed(feed, kBlock);
            }
            listener.take(feed, kBlock);
            if (!channelFirst) {
                channel.feed(feed, kBlock);
            }
        }
        // The last sample heard, against the last sample the channel had passed by then.
        const std::size_t passed = channelFirst ? channel.next - 1 : channel.next - 1 - kBlock;
        const std::size_t lag = channelFirst ? ListenFeed::kMargin : kBlock + ListenFeed::kMargin;
        EXPECT_EQ(listener.left.back(), static_cast<float>(channel.next - 1 - lag))
            << "passed " << passed;
        // Every sample since the level's first ramp from silence, in order, none lost or
        // repeated.
        std::size_t start = 0;
        while (listener.left[start] == 0.0F) {
            ++start;
        }
        start += kBlock;
        for (std::size_t i = start + 1; i < listener.left.size(); ++i) {
            ASSERT_EQ(listener.left[i], listener.left[i - 1] + 1.0F) << "at " << i;
            ASSERT_EQ(listener.right[i], -listener.left[i]);
        }
        EXPECT_EQ(feed.shortBlocks(), 0U);
        EXPECT_EQ(feed.skippedFrames(), 0U);
    }
}

TEST(ListenFeed, TheLevelScalesWhatIsHeardAndSilenceIsSilence) {
    for (const float level : {0.5F, 0.0F, 2.0F}) {
        SCOPED_TRACE(level);
        ListenFeed feed;
        feed.setLevel(level);
        Channel channel;
        Listener listener;
        for (int cycle = 0; cycle < 20; ++cycle) {
            channel.feed(feed, 128);
            listener.take(feed, 128);
        }
        // Past the first block (the level moves there from silence without a click).
        const std::size_t last = listener.left.size() - 1;
        const float heardAt = listener.left[last] / level;
        const auto expected = static_cast<float>(channel.next - 1 - ListenFeed::kMargin);
        if (level == 0.0F) {
            EXPECT_EQ(listener.left[last], 0.0F);
        } else {
            EXPECT_FLOAT_EQ(heardAt, expected);
        }
    }
}

TEST(ListenFeed, UnevenBlocksOfAResamplerPlayWithoutAGap) {
    ListenFeed feed;
    feed.setLevel(1.0F);
    Channel channel;
    Listener listener;
    const std::vector<std::size_t> channelBlocks{255, 257, 256, 254, 258};
    for (int cycle = 0; cycle < 200; ++cycle) {
        channel.feed(feed, channelBlocks[static_cast<std::size_t>(cycle) % channelBlocks.size()]);
        listener.take(feed, 256);
    }
    EXPECT_EQ(feed.shortBlocks(), 0U);
    EXPECT_EQ(feed.skippedFrames(), 0U);
}

TEST(ListenFeed, RunningDryIsSilenceAndAFloodIsSkippedNotDelayed) {
    ListenFeed feed;
    feed.setLevel(1.0F);
    Channel channel;
    Listener listener;
    for (int cycle = 0; cycle < 10; ++cycle) {
        channel.feed(feed, 256);
        listener.take(feed, 256);
    }
    // The player stops: one short block, then silence, never old audio again.
    listener.take(feed, 256);
    listener.take(feed, 256);
    EXPECT_EQ(feed.shortBlocks(), 1U);
    EXPECT_EQ(listener.left.back(), 0.0F);
    // The channel runs twice a cycle for a while: the ring never holds more than a few blocks.
    for (int cycle = 0; cycle < 30; ++cycle) {
        channel.feed(feed, 256);
        channel.feed(feed, 256);
        listener.take(feed, 256);
        ASSERT_LE(static_cast<float>(channel.next - 1) - listener.left.back(),
                  static_cast<float>(std::size_t{3 * 256} + ListenFeed::kMargin));
    }
    EXPECT_GT(feed.skippedFrames(), 0U);
}

}  // namespace
}  // namespace tavrin::pw
