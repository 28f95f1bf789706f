#include "pipewire/latency.h"

namespace tavrin::pw {

std::optional<spa_latency_info> peerLatency(const spa_pod* param, bool toSink) {
    spa_latency_info latency{};
    if (param == nullptr || spa_latency_parse(param, &latency) < 0) {
        return std::nullopt;
    }
    if (latency.direction != (toSink ? SPA_DIRECTION_OUTPUT : SPA_DIRECTION_INPUT)) {
        return std::nullopt;
    }
    return latency;
}

spa_latency_info forwardedLatency(spa_latency_info latency, bool toSource, bool paced,
                                  std::uint32_t resamplerFrames) {
    if (paced) {
        // Around the loop each side's peers pass on what the other side said: passing it on
        // again would grow without end. The pair's own cycle, and what its resamplers hold, is
        // then all it says, once, as the age of the audio the source gives: a program measuring
        // its round trip adds its capture and playback latencies and finds what it measures.
        return toSource
                   ? SPA_LATENCY_INFO(latency.direction, .min_quantum = 1.0F, .max_quantum = 1.0F,
                                      .min_rate = resamplerFrames, .max_rate = resamplerFrames)
                   : SPA_LATENCY_INFO(latency.direction);
    }
    // Either way through the pair the audio passes both resamplers.
    latency.min_rate += resamplerFrames;
    latency.max_rate += resamplerFrames;
    return latency;
}

}  // namespace tavrin::pw
