#include "pipewire/audio_path.h"

#include <algorithm>
#include <cmath>

namespace tavrin::pw {
namespace {

void raisePeak(std::atomic<float>& peak, float value) {
    float seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace

void processBlock(ChannelAudio& audio, std::span<const float* const> in,
                  std::span<float* const> out, std::size_t frames) {
    const float from = audio.current;
    const float to = audio.target.load(std::memory_order_relaxed);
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
        for (std::size_t i = 0; i < frames; ++i) {
            // The last sample of the block lands exactly on the target.
            const float factor = i + 1 == frames ? to : from + step * static_cast<float>(i + 1);
            const float sample = source[i] * factor;
            if (sink != nullptr) {
                sink[i] = sample;
            }
            // NaN never raises the peak: a comparison with it is false.
            peak = std::max(peak, std::fabs(sample));
        }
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
