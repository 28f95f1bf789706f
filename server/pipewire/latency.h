// The latency a channel's nodes report. Each side tells the other the latency it sees, so that
// the graph reports the pair as one path: the sink passes on how old the audio it takes is, the
// source how long the audio it gives takes to be heard. While PipeWire's converters resample, the
// graph frames they hold are added; while the channel is paced, the pair says its own cycle
// instead.
#pragma once

#include <spa/param/latency-utils.h>

#include <cstdint>
#include <optional>

namespace tavrin::pw {

// The latency in `param` when it is what the peers of one side report to it (they report in the
// direction opposite to the side's own): the sink's peers report as outputs, the source's as
// inputs. Empty for anything else.
std::optional<spa_latency_info> peerLatency(const spa_pod* param, bool toSink);

// What one side says onward, to the source (`toSource`) or to the sink, when the other side's
// peers reported `latency`, the channel is `paced` or not, and the resamplers hold
// `resamplerFrames` graph frames.
spa_latency_info forwardedLatency(spa_latency_info latency, bool toSource, bool paced,
                                  std::uint32_t resamplerFrames);

}  // namespace tavrin::pw
