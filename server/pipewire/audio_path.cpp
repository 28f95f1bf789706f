#include "pipewire/audio_path.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavrin::pw {
namespace {

// Four samples at a time, as every vector unit takes them: one path on every machine, which
// GCC and Clang both build from these vector types.
constexpr std::size_t kLanes = 4;
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));
using LaneBits = std::uint32_t __attribute__((vector_size(kLanes * sizeof(float))));
constexpr std::uint32_t kMagnitudeBits = 0x7FFFFFFFU;

Lanes load(const float* from) {
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

void store(float* to, Lanes lanes) {
    std::memcpy(to, &lanes, sizeof lanes);
}

Lanes magnitudes(Lanes lanes) {
    return std::bit_cast<Lanes>(std::bit_cast<LaneBits>(lanes) & kMagnitudeBits);
}

// NaN never raises the peak: a comparison with it is false.
Lanes larger(Lanes peak, Lanes candidate) {
    return candidate > peak ? candidate : peak;
}
float larger(float peak, float candidate) {
    return candidate > peak ? candidate : peak;
}

// One plane through the fader, whose factor at sample i is from + step * (i + 1) and at the
// last sample exactly `to`; the plane's peak. The samples the vector lanes take get exactly the
// factors the one-by-one tail would give them (whole numbers below 2^24 are exact floats). Two
// runs of lanes at a time, each with its own peaks, so that neither waits for the other's.
float scalePlane(const float* source, float* sink, std::size_t frames, float from, float step,
                 float to) {
    const Lanes firstOffsets{1.0F, 2.0F, 3.0F, 4.0F};
    const Lanes secondOffsets = firstOffsets + static_cast<float>(kLanes);
    std::array<Lanes, 2> peaks{};
    std::size_t i = 0;
    // The last sample is always the tail's, so that it lands on the target.
    for (; i + 2 * kLanes < frames; i += 2 * kLanes) {
        const auto position = static_cast<float>(i);
        const Lanes first = load(source + i) * (from + step * (position + firstOffsets));
        const Lanes second = load(source + i + kLanes) * (from + step * (position + secondOffsets));
        if (sink != nullptr) {
            store(sink + i, first);
            store(sink + i + kLanes, second);
        }
        peaks[0] = larger(peaks[0], magnitudes(first));
        peaks[1] = larger(peaks[1], magnitudes(second));
    }
    float peak = 0.0F;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        peak = larger(peak, larger(peaks[0][lane], peaks[1][lane]));
    }
    for (; i < frames; ++i) {
        const float factor = i + 1 == frames ? to : from + step * static_cast<float>(i + 1);
        const float sample = source[i] * factor;
        if (sink != nullptr) {
            sink[i] = sample;
        }
        peak = larger(peak, std::fabs(sample));
    }
    return peak;
}

void raisePeak(std::atomic<float>& peak, float value) {
    float seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace

void processBlock(ChannelAudio& audio, std::span<const float* const> in,
                  std::span<float* const> out, std::size_t frames) {
    const float to = audio.target.load(std::memory_order_relaxed);
    // A plain load and store: the audio side is the flag's only clearer, and a settle asked for
    // while a block runs concerns audio that is running, which ramps anyway.
    if (audio.settle.load(std::memory_order_acquire)) {
        audio.settle.store(false, std::memory_order_relaxed);
        audio.current = to;
    }
    const float from = audio.current;
    const float step = frames > 0 ? (to - from) / static_cast<float>(frames) : 0.0F;
    float peak = 0.0F;
    const std::size_t planes = std::max(in.size(), out.size());
    for (std::size_t p = 0; p < planes; ++p) {
        const float* source = p < in.size() ? in[p] : nullptr;
        float* sink = p < out.size() ? out[p] : nullptr;
        if (sink == nullptr && source == nullptr) {
            continue;
        }
        if (source == nullptr) {
            std::fill_n(sink, frames, 0.0F);
            continue;
        }
        peak = larger(peak, scalePlane(source, sink, frames, from, step, to));
    }
    audio.current = to;
    if (peak > 0.0F) {
        raisePeak(audio.peak, peak);
    }
}

float takePeak(ChannelAudio& audio) {
    return audio.peak.exchange(0.0F, std::memory_order_relaxed);
}

}  // namespace tavrin::pw
