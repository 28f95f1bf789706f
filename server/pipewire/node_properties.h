// What each channel's nodes are to PipeWire and to the session manager: their names, the
// properties they are created with, and the audio format they take.
#pragma once

#include <pipewire/properties.h>
#include <spa/pod/builder.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin::pw {

// Node names: "tavrin_N" for the sink, "tavrin_N.source" for the source (channel N = 1..16).
std::string sinkNodeName(int channel);
std::string sourceNodeName(int channel);
// The name is one of the 16 channels' sink or source names.
bool isChannelNodeName(std::string_view name);

// The properties of channel `channel`'s sink ("Audio/Sink") or source ("Audio/Source"), shown
// as `description` and running at `rate`. Null when PipeWire cannot make them.
pw_properties* channelNodeProperties(const char* mediaClass, int channel,
                                     const std::string& description, std::uint32_t rate);
// The stream that plays channel `channel` on `output` (empty: the desktop's default output),
// as the desktop lists it: `mediaName`. Null when PipeWire cannot make them.
std::string listenNodeName(int channel);
pw_properties* listenStreamProperties(int channel, const std::string& mediaName,
                                      const std::string& output, std::uint32_t rate);
// The properties of the node that paces channel `channel` while programs close a loop
// through it. Null when PipeWire cannot make them.
pw_properties* pacerProperties(int channel);

// The format both nodes take: the channel's two planes of floats at `rate`.
const spa_pod* channelFormat(spa_pod_builder& builder, std::uint32_t rate);

}  // namespace tavrin::pw
