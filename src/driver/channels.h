// The panel's typed access to the driver: the plug-in and device lookups, the device properties
// and the five per-channel arrays. Writes always carry all 16 channels in the contract's types;
// reads take at most 16 entries and give every entry that is missing, of the wrong type or not a
// finite number as absent, so callers pick their defaults in one place each.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "contract/hal.h"
#include "contract/properties.h"

namespace tavrin::driver {

template <class T>
using PerChannel = std::array<T, kChannels>;

// Channel names as the driver reported them: every entry it gave, even past the 16th (the
// panel shows the first 16, but compares the whole list); an entry that is not a string is
// nullopt. Two lists are equal when they have the same entries in the same order.
using NameList = std::vector<std::optional<std::string>>;

struct PlugInLookup {
    hal::Status status = hal::status::kOk;
    hal::ObjectId plugIn = hal::kUnknownObject;

    bool found() const { return status == hal::status::kOk && plugIn != hal::kUnknownObject; }
};

// The device UID of channel number 1..16.
std::string deviceUid(int channelNumber);

PlugInLookup findPlugIn(hal::PropertyCalls& calls);
// The channel's device, or kUnknownObject when the channel is hidden or the lookup failed.
hal::ObjectId findDevice(hal::PropertyCalls& calls, int channelNumber);

// Whether the plug-in lookup says the driver is there: an answer either way, or none (the call
// got no answer in time, which the transport reports as an unspecified failure, or an answer of
// the wrong type). The driver is gone when it says so: its server not running or refusing, any
// other refusal, or no plug-in of that bundle ID.
enum class Presence { kPresent, kAbsent, kUnknown };
Presence presenceOf(const PlugInLookup& lookup);

// What the once-a-second refresh looks up of a channel. A lookup that failed is no answer: it
// says neither that the channel is hidden nor that nobody uses it.
struct ChannelLookup {
    // The channel's device, kUnknownObject while the driver hides it; nullopt when the lookup
    // failed.
    std::optional<hal::ObjectId> device;
    std::optional<bool> inUse;  // both nullopt without a device, or when their read failed
    std::optional<double> rate;
};
// Every channel looked up afresh, in two batches of reads: the 16 devices ('uidd'), then
// whether each device found is in use ('gone') and its rate ('nsrt').
PerChannel<ChannelLookup> lookUpChannels(hal::PropertyCalls& calls);
hal::Status setNominalRate(hal::PropertyCalls& calls, hal::ObjectId device, double hertz);

// The object's array property; nullopt when the read failed (`status` says how) or gave no array
// (kUnsupportedFormat).
std::optional<hal::Array> readArray(hal::PropertyCalls& calls, hal::ObjectId object,
                                    std::uint32_t selector, hal::Status& status);

// nullopt when the read failed or did not give an array.
std::optional<NameList> readNames(hal::PropertyCalls& calls, hal::ObjectId plugIn);
// The same read with its status when it gave no names: the call's own failure, or
// kUnsupportedFormat for an answer that is not an array.
struct NamesRead {
    hal::Status status = hal::status::kOk;
    std::optional<NameList> names;
};
NamesRead readNamesWithStatus(hal::PropertyCalls& calls, hal::ObjectId plugIn);
// Each entry non-zero by its integer value ('mxon', 'mxmu').
PerChannel<std::optional<bool>> readFlags(hal::PropertyCalls& calls, hal::ObjectId plugIn,
                                          std::uint32_t selector);
// The same read, nullopt when it failed or gave no array: then the driver said nothing of any
// channel, where entries missing from an array it gave read as the contract's defaults.
std::optional<PerChannel<std::optional<bool>>> tryReadFlags(hal::PropertyCalls& calls,
                                                            hal::ObjectId plugIn,
                                                            std::uint32_t selector);
// Each entry as a 32-bit float ('mxlv'), non-finite entries absent; nullopt when the read failed
// or gave no array.
std::optional<PerChannel<std::optional<float>>> tryReadFloats(hal::PropertyCalls& calls,
                                                              hal::ObjectId plugIn,
                                                              std::uint32_t selector);
// The gains ('mxgn') as 32-bit floats, nullopt when the read failed or gave no array. An infinite
// gain, or one beyond a float, is a gain beyond the fader's range like any other and reads as the
// infinity of its sign; only NaN is absent.
std::optional<PerChannel<std::optional<float>>> tryReadGains(hal::PropertyCalls& calls,
                                                             hal::ObjectId plugIn);

hal::Status writeNames(hal::PropertyCalls& calls, hal::ObjectId plugIn,
                       const PerChannel<std::string>& names);
// 32-bit integers 1 or 0.
hal::Status writeFlags(hal::PropertyCalls& calls, hal::ObjectId plugIn, std::uint32_t selector,
                       const PerChannel<bool>& flags);
// 32-bit floats.
hal::Status writeFloats(hal::PropertyCalls& calls, hal::ObjectId plugIn, std::uint32_t selector,
                        const PerChannel<float>& values);

// The contract's defaults for what a read did not give.
PerChannel<float> levelsOrSilence(const PerChannel<std::optional<float>>& read);
PerChannel<float> gainsOrUnity(const PerChannel<std::optional<float>>& read);
PerChannel<bool> mutesOrSounding(const PerChannel<std::optional<bool>>& read);
PerChannel<bool> visibilityOrShown(const PerChannel<std::optional<bool>>& read);

}  // namespace tavrin::driver
