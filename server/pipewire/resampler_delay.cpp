/*
 * Adds both converters' held samples in graph frames, capping the sum at the 32-bit maximum.
 */
#include "pipewire/resampler_delay.h"

#include <algorithm>
#include <limits>

namespace tavrin::pw {

std::uint32_t resamplerFrames(std::uint64_t sinkHeld, std::uint64_t sourceHeld,
                              std::uint32_t channelRate, std::uint32_t graphRate) {
    std::uint64_t frames = sinkHeld;
    if (channelRate > 0 && graphRate > 0) {
        // Half the divisor rounds to nearest: 100 samples at 44100 become 108.84 frames at 48000,
        // so 109.
        frames += (sourceHeld * graphRate + channelRate / 2) / channelRate;
    }
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(frames, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace tavrin::pw
