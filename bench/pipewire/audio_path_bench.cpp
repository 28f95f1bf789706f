// One channel's block through the fader and the meter, as the real-time thread runs it at each
// cycle: held at a gain (the usual case), and moving to a new one (a ramp across the block).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "pipewire/audio_path.h"

namespace {

using tavrin::pw::ChannelAudio;
using tavrin::pw::kAudioChannels;

struct Block {
    explicit Block(std::size_t frames)
        : left(frames), right(frames), outLeft(frames), outRight(frames) {
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = 0.5F * std::sin(static_cast<float>(i) * 0.01F);
            right[i] = 0.5F * std::cos(static_cast<float>(i) * 0.013F);
        }
    }
    std::vector<float> left, right, outLeft, outRight;
    std::array<const float*, kAudioChannels> in{left.data(), right.data()};
    std::array<float*, kAudioChannels> out{outLeft.data(), outRight.data()};
};

void heldGain(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    Block block(frames);
    ChannelAudio audio;
    audio.target = 0.5F;
    audio.current = 0.5F;
    for (auto _ : state) {
        tavrin::pw::processBlock(audio, block.in, block.out, frames);
        benchmark::DoNotOptimize(block.outLeft.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}

void movingGain(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    Block block(frames);
    ChannelAudio audio;
    bool up = false;
    for (auto _ : state) {
        audio.target = (up = !up) ? 1.0F : 0.25F;
        tavrin::pw::processBlock(audio, block.in, block.out, frames);
        benchmark::DoNotOptimize(block.outLeft.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}

BENCHMARK(heldGain)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK(movingGain)->Arg(256)->Arg(1024)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
