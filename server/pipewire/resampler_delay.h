// The frames a channel's audio spends in PipeWire's resamplers while the channel's rate is not
// the graph's: the converter in front of the sink takes the graph's audio to the channel's rate,
// the one behind the source takes it back, and each holds some samples of its input, counted at
// that input's rate. The graph counts latency in its own frames.
#pragma once

#include <cstdint>

namespace tavrin::pw {

// The graph frames that the sink's converter (holding `sinkHeld` samples at the graph's rate) and
// the source's (`sourceHeld` at the channel's) hold together, to the nearest frame; only the
// sink's while a rate is unknown (0).
std::uint32_t resamplerFrames(std::uint64_t sinkHeld, std::uint64_t sourceHeld,
                              std::uint32_t channelRate, std::uint32_t graphRate);

}  // namespace tavrin::pw
