// The panel's typed access to what a driver may offer beyond the five per-channel arrays:
// listening to a channel on an output ('mxls' flags, 'mxlt' outputs, 'mxlo' the outputs there
// are) and the programs using a channel's device ('mxus'). An older driver has none of them, so
// every read says when it got nothing (nullopt), and the caller shows nothing of it. The flags
// are read and written as the mutes are (channels.h, selector::kListen).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/channels.h"

namespace tavrin::driver {

// An output a channel can be listened on: the device name the driver is given, and what the
// desktop calls it.
struct OutputChoice {
    std::string name;
    std::string description;

    friend bool operator==(const OutputChoice&, const OutputChoice&) = default;
};

// A program using a channel's device.
struct ChannelUser {
    std::string name;
    std::int32_t pid = 0;  // 0 when unknown
    bool plays = true;     // else it records

    friend bool operator==(const ChannelUser&, const ChannelUser&) = default;
};

// Each channel's output, "" for the desktop's default; an entry that is not a string is absent.
std::optional<PerChannel<std::optional<std::string>>> tryReadListenOutputs(
    hal::PropertyCalls& calls, hal::ObjectId plugIn);
// All 16 outputs, as strings.
hal::Status writeListenOutputs(hal::PropertyCalls& calls, hal::ObjectId plugIn,
                               const PerChannel<std::string>& outputs);
// The pairs (name, description) in the driver's order; a pair that is not two strings, or has no
// name, is left out, as is an incomplete pair at the end.
std::optional<std::vector<OutputChoice>> readOutputChoices(hal::PropertyCalls& calls,
                                                           hal::ObjectId plugIn);
// The triples (name, process ID, direction) of the channel's device, in the driver's order
// (players first); a process ID that is not a whole 32-bit number reads as unknown, and a triple
// whose name is not a string or whose direction is neither "plays" nor "records" is left out.
std::optional<std::vector<ChannelUser>> readUsers(hal::PropertyCalls& calls, hal::ObjectId device);

}  // namespace tavrin::driver
