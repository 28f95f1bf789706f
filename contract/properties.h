// The contract between the panel and the Tavrin driver plug-in: which objects and properties
// exist, and the form of their values. The stand-in server implements the same contract.
#pragma once

#include <array>
#include <cstdint>

#include "contract/hal.h"

namespace tavrin::driver {

inline constexpr int kChannels = 16;

inline constexpr const char* kBundleId = "com.korvane.tavrin.driver";
// printf format of a channel device's UID; takes the channel number 1..16.
inline constexpr const char* kDeviceUidFormat = "Tavrin_%d";

namespace selector {
// On the system object.
inline constexpr std::uint32_t kPlugInForBundleId = hal::fourCc("bidp");
inline constexpr std::uint32_t kDeviceForUid = hal::fourCc("uidd");
// On a channel's device.
inline constexpr std::uint32_t kRunningSomewhere = hal::fourCc("gone");
inline constexpr std::uint32_t kNominalSampleRate = hal::fourCc("nsrt");
// On the plug-in: one entry per channel, channel 1 first.
inline constexpr std::uint32_t kNames = hal::fourCc("mxnm");
inline constexpr std::uint32_t kVisible = hal::fourCc("mxon");
inline constexpr std::uint32_t kLevels = hal::fourCc("mxlv");
inline constexpr std::uint32_t kGains = hal::fourCc("mxgn");
inline constexpr std::uint32_t kMutes = hal::fourCc("mxmu");
// Beyond those five, listening to a channel on an output device, also one entry per channel:
// on or off (numbers, non-zero on), the listen level in dB (the fader's law and range), and the
// output by its device name, "" for the desktop's default output, which listening then follows.
inline constexpr std::uint32_t kListen = hal::fourCc("mxls");
inline constexpr std::uint32_t kListenLevels = hal::fourCc("mxll");
inline constexpr std::uint32_t kListenOutputs = hal::fourCc("mxlt");
// Read-only: the outputs a channel can be listened on now, as pairs of strings (device name,
// description), never a channel of the driver's own.
inline constexpr std::uint32_t kOutputChoices = hal::fourCc("mxlo");
// On a channel's device, read-only: the programs using it, as triples (program name, process ID
// as a number with 0 for unknown, direction), players first.
inline constexpr std::uint32_t kUsers = hal::fourCc("mxus");
}  // namespace selector

// The directions of a program in a channel's users.
inline constexpr const char* kPlays = "plays";
inline constexpr const char* kRecords = "records";

// The nominal rates a channel's device accepts, in the order the panel offers them.
inline constexpr std::array<double, 4> kSampleRates{44100.0, 48000.0, 88200.0, 96000.0};

// Gain written for a fader at its bottom: the driver renders it as silence.
inline constexpr float kSilentGainDb = -100.0F;
// The fader's top; the driver keeps no gain above it.
inline constexpr float kLoudestGainDb = 12.0F;

}  // namespace tavrin::driver
