// The PipeWire driver's audio path without PipeWire: the fader's gain, its click-free move to a
// new value, and the peak the levels read takes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "pipewire/audio_path.h"

namespace tavrin::pw {
namespace {

struct Block {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> outLeft;
    std::vector<float> outRight;

    explicit Block(const std::vector<float>& samples)
        : left(samples),
          right(samples),
          outLeft(samples.size(), -9.0F),
          outRight(samples.size(), -9.0F) {}

    void run(ChannelAudio& audio) {
        const std::array<const float*, 2> in{left.data(), right.data()};
        const std::array<float*, 2> out{outLeft.data(), outRight.data()};
        processBlock(audio, in, out, left.size());
    }
};

// A channel whose fader rests at `factor`.
void rest(ChannelAudio& audio, float factor) {
    audio.target.store(factor);
    audio.current = factor;
}

TEST(AudioPath, ASteadyFaderScalesEverySampleAndThePeakIsTheLargestOutput) {
    ChannelAudio audio;
    rest(audio, 0.5F);
    Block block({0.2F, -0.8F, 0.4F, 0.0F});
    block.right[2] = 1.0F;  // the loudest sample of either side sets the peak
    block.run(audio);
    EXPECT_EQ(block.outLeft, (std::vector<float>{0.1F, -0.4F, 0.2F, 0.0F}));
    EXPECT_EQ(block.outRight[2], 0.5F);
    EXPECT_EQ(takePeak(audio), 0.5F);
    EXPECT_EQ(takePeak(audio), 0.0F) << "a take starts the next period from nothing";
}

TEST(AudioPath, AfterAPauseTheFirstBlockIsAtTheTargetAndLaterChangesRampAgain) {
    ChannelAudio audio;
    rest(audio, 1.0F);
    audio.target.store(0.0F);  // muted while nothing played
    audio.settle.store(true);
    Block first(std::vector<float>(8, 1.0F));
    first.run(audio);
    EXPECT_EQ(first.outLeft, std::vector<float>(8, 0.0F)) << "the mute let the old factor through";
    EXPECT_EQ(takePeak(audio), 0.0F);
    audio.target.store(1.0F);
    Block second(std::vector<float>(8, 1.0F));
    second.run(audio);
    EXPECT_FLOAT_EQ(second.outLeft[0], 1.0F / 8.0F) << "running audio ramps as before";
    EXPECT_FLOAT_EQ(second.outLeft[7], 1.0F);
}

TEST(AudioPath, ANewTargetIsReachedByARampAcrossOneBlockThenHeld) {
    ChannelAudio audio;
    rest(audio, 1.0F);
    audio.target.store(0.0F);  // muted
    Block first(std::vector<float>(8, 1.0F));
    first.run(audio);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(first.outLeft[i], 1.0F - static_cast<float>(i + 1) / 8.0F) << i;
    }
    EXPECT_EQ(first.outLeft.back(), 0.0F) << "the block ends exactly on the target";
    Block second(std::vector<float>(8, 1.0F));
    second.run(audio);
    EXPECT_EQ(second.outLeft, std::vector<float>(8, 0.0F));
    EXPECT_FLOAT_EQ(takePeak(audio), 7.0F / 8.0F) << "the ramp's start is metered";
}

TEST(AudioPath, PeaksAccumulateUntilTakenWhateverTheBlocksLook) {
    ChannelAudio audio;
    rest(audio, 1.0F);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& samples :
         std::vector<std::vector<float>>{{0.1F, -0.6F}, {nan, 0.2F}, {0.3F, 0.0F}, {}}) {
        Block block(samples);
        block.run(audio);
    }
    EXPECT_EQ(takePeak(audio), 0.6F) << "the largest magnitude, a NaN never counting";
}

// Wherever a NaN falls in a block, the block's peak is its largest magnitude: a NaN neither
// counts nor hides what came before or after it.
TEST(AudioPath, ANaNAnywhereInABlockLeavesItsPeakAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* where;
        std::vector<float> samples;
        float peak;
    } cases[] = {
        {"first", {nan, 0.2F, -0.6F}, 0.6F},
        {"between", {0.2F, nan, -0.6F}, 0.6F},
        {"after the largest", {-0.6F, nan, 0.2F}, 0.6F},
        {"last, after the largest", {0.2F, -0.6F, nan}, 0.6F},
        {"alone", {nan}, 0.0F},
        {"every sample", {nan, nan}, 0.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ChannelAudio audio;
        rest(audio, 1.0F);
        Block block(c.samples);
        block.run(audio);
        EXPECT_EQ(takePeak(audio), c.peak);
    }
}

// Long blocks go through the path several samples at a time and end one by one: wherever the
// loudest sample and a NaN fall, in either part or across the seam, the peak is the same, and a
// ramp is the same straight line to the target.
TEST(AudioPath, EveryLengthAndEveryPositionInALongBlockGiveTheSameResult) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::size_t frames : {5U, 8U, 9U, 37U}) {
        for (std::size_t loudest = 0; loudest < frames; ++loudest) {
            for (std::size_t nanAt = 0; nanAt < frames; ++nanAt) {
                if (nanAt == loudest) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << frames << " frames, loudest at " << loudest
                                                << ", NaN at " << nanAt);
                std::vector<float> samples(frames, 0.25F);
                samples[loudest] = -0.75F;
                samples[nanAt] = nan;
                ChannelAudio audio;
                rest(audio, 0.5F);
                Block block(samples);
                block.run(audio);
                ASSERT_EQ(takePeak(audio), 0.375F);
                ASSERT_EQ(block.outLeft[loudest], -0.375F);
            }
        }
        SCOPED_TRACE(testing::Message() << frames << " frames, a ramp from 1 to 0.25");
        ChannelAudio audio;
        rest(audio, 1.0F);
        audio.target.store(0.25F);
        Block ramp(std::vector<float>(frames, 1.0F));
        ramp.run(audio);
        for (std::size_t i = 0; i < frames; ++i) {
            const float expected =
                1.0F - 0.75F * static_cast<float>(i + 1) / static_cast<float>(frames);
            EXPECT_FLOAT_EQ(ramp.outLeft[i], expected) << i;
            EXPECT_EQ(ramp.outRight[i], ramp.outLeft[i]) << i;
        }
        EXPECT_EQ(ramp.outLeft.back(), 0.25F) << "the block ends exactly on the target";
        EXPECT_FLOAT_EQ(takePeak(audio), 1.0F - 0.75F / static_cast<float>(frames));
    }
}

TEST(AudioPath, NoInputPlaysSilenceAndNoOutputIsStillMetered) {
    ChannelAudio audio;
    rest(audio, 1.0F);
    std::vector<float> out(4, 0.7F);
    const std::array<float*, 1> outPlanes{out.data()};
    processBlock(audio, {}, outPlanes, out.size());
    EXPECT_EQ(out, std::vector<float>(4, 0.0F));
    EXPECT_EQ(takePeak(audio), 0.0F);

    const std::vector<float> in{0.25F, -0.5F};
    const std::array<const float*, 1> inPlanes{in.data()};
    processBlock(audio, inPlanes, {}, in.size());
    EXPECT_EQ(takePeak(audio), 0.5F);
}

}  // namespace
}  // namespace tavrin::pw
