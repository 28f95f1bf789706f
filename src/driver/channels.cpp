/*
 * Turns the property values that hal::PropertyCalls delivers into typed per-channel arrays, and
 * packs such arrays back into property values for writing. An array read passes through readArray,
 * which checks the object, the call's status and the value's type, and then readPerChannel, which
 * converts entry by entry and leaves an empty optional where an entry is unusable. Callers fill
 * those gaps in a separate last step through orDefault, so a missing answer stays visible until
 * then. Single values go through answerOf instead, one at a time or in the batches of
 * lookUpChannels. Nothing is remembered between calls: the caller holds on to the object IDs and
 * passes them in.
 */
#include "driver/channels.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace tavrin::driver {
namespace {

hal::Address at(std::uint32_t selector) {
    return hal::Address{.selector = selector};
}

// The visit accepts whichever numeric type the entry holds, so the converters below judge a number
// by its value and not by its stored type. A string entry gives nullopt.
std::optional<double> numberValue(const hal::Entry& entry) {
    const auto* number = std::get_if<hal::Number>(&entry);
    if (number == nullptr) {
        return std::nullopt;
    }
    return std::visit([](auto v) { return static_cast<double>(v); }, number->value);
}

std::optional<float> asFiniteFloat(const hal::Entry& entry) {
    const auto value = numberValue(entry);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    const auto narrowed = static_cast<float>(*value);
    // The second check is for doubles that are finite but too large for a float: 1e39 passes the
    // test above, becomes infinity when narrowed, and is reported as absent here.
    return std::isfinite(narrowed) ? std::optional<float>(narrowed) : std::nullopt;
}

std::optional<float> asGain(const hal::Entry& entry) {
    const auto value = numberValue(entry);
    if (!value || std::isnan(*value)) {
        return std::nullopt;
    }
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Tested before the cast, so that no out-of-range double is narrowed. Infinity also exceeds
    // the largest float and takes this branch: 1e39 and +infinity both give +infinity, -1e39 gives
    // -infinity. NaN would fail this comparison, which is why it is sorted out first.
    if (std::fabs(*value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return *value > 0 ? kInfinity : -kInfinity;
    }
    return static_cast<float>(*value);
}

// By value, as the platform converts a number to a 32-bit integer: truncated toward zero.
std::optional<std::int32_t> asInt32(const hal::Entry& entry) {
    const auto value = numberValue(entry);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    // Truncating before the range test lets values just past a limit through: 2147483647.9 becomes
    // 2147483647 and fits, while 2147483648.0 is refused. Both limits are exact as doubles, so the
    // comparison does not round, and the cast below never sees a value it cannot hold.
    const double truncated = std::trunc(*value);
    if (truncated < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        truncated > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(truncated);
}

std::optional<hal::Array> readArray(hal::PropertyCalls& calls, hal::ObjectId plugIn,
                                    std::uint32_t selector) {
    hal::Status ignored = hal::status::kOk;
    // The qualification is needed: inside this unnamed namespace the plain name finds the
    // three-argument overload and hides the one that takes a status.
    return driver::readArray(calls, plugIn, selector, ignored);
}

// The plug-in's array `selector`, its first 16 entries converted; nullopt when the read failed or
// gave no array.
template <class T, class Convert>
std::optional<PerChannel<std::optional<T>>> readPerChannel(hal::PropertyCalls& calls,
                                                           hal::ObjectId plugIn,
                                                           std::uint32_t selector,
                                                           Convert convert) {
    const auto array = readArray(calls, plugIn, selector);
    if (!array) {
        return std::nullopt;
    }
    PerChannel<std::optional<T>> result{};
    // A short array leaves the remaining channels nullopt and a long one is cut: 3 entries fill
    // channels 1 to 3, and of 20 entries the last 4 are never converted.
    const std::size_t used = std::min(array->size(), result.size());
    for (std::size_t i = 0; i < used; ++i) {
        result[i] = convert((*array)[i]);
    }
    return result;
}

// Only absent entries take the fallback; a value that was read passes unchanged, even if it is
// infinite or equals the default.
template <class T>
PerChannel<T> orDefault(const PerChannel<std::optional<T>>& read, T fallback) {
    PerChannel<T> result{};
    for (std::size_t i = 0; i < read.size(); ++i) {
        result[i] = read[i].value_or(fallback);
    }
    return result;
}

// The system object is asked for the device, with the UID as the qualifier that says which one.
// The channel number counts from 1, unlike the array indexes.
hal::Read deviceLookup(int channelNumber) {
    return {.object = hal::kSystemObject,
            .address = at(selector::kDeviceForUid),
            .qualifier = hal::Value{deviceUid(channelNumber)}};
}

// What a read gave, when it succeeded with a value of the expected type.
template <class T>
std::optional<T> answerOf(const hal::ReadResult& read) {
    if (read.status != hal::status::kOk) {
        return std::nullopt;
    }
    // The type must match exactly, as get_if converts nothing: a rate delivered as anything but a
    // double counts as no answer.
    const auto* value = std::get_if<T>(&read.value);
    return value != nullptr ? std::optional<T>(*value) : std::nullopt;
}

// Folds a failed read into kUnknownObject, which is also what a hidden channel gives. Code that
// must tell the two apart uses answerOf directly, as lookUpChannels does.
hal::ObjectId deviceIn(const hal::ReadResult& read) {
    return answerOf<std::uint32_t>(read).value_or(hal::kUnknownObject);
}
// False both for a failed lookup (nullopt) and for a hidden channel (kUnknownObject), since
// neither leaves a device to read from.
bool found(const std::optional<hal::ObjectId>& device) {
    return device && *device != hal::kUnknownObject;
}
std::optional<bool> runningIn(const hal::ReadResult& read) {
    const auto running = answerOf<std::uint32_t>(read);
    return running ? std::optional<bool>(*running != 0) : std::nullopt;
}
std::optional<double> rateIn(const hal::ReadResult& read) {
    return answerOf<double>(read);
}

hal::Read deviceRead(hal::ObjectId device, std::uint32_t selector) {
    return {.object = device, .address = at(selector), .qualifier = std::nullopt};
}

hal::ReadResult readOne(hal::PropertyCalls& calls, const hal::Read& read) {
    hal::ReadResult result;
    result.status = calls.get(read.object, read.address, read.qualifier, result.value);
    return result;
}

}  // namespace

std::optional<hal::Array> readArray(hal::PropertyCalls& calls, hal::ObjectId object,
                                    std::uint32_t selector, hal::Status& status) {
    // An unknown object is answered here without a call, so callers may pass on the result of a
    // failed lookup and still get a status that says why nothing came.
    if (object == hal::kUnknownObject) {
        status = hal::status::kBadObject;
        return std::nullopt;
    }
    hal::Value value;
    status = calls.get(object, at(selector), std::nullopt, value);
    if (status != hal::status::kOk) {
        return std::nullopt;
    }
    auto* array = std::get_if<hal::Array>(&value);
    if (array == nullptr) {
        // The call itself succeeded, so status is kOk at this point and has to be replaced, or the
        // caller would see success without an array.
        status = hal::status::kUnsupportedFormat;
        return std::nullopt;
    }
    return std::move(*array);
}

std::string deviceUid(int channelNumber) {
    std::array<char, 32> text{};
    // snprintf writes at most 31 characters and the terminating zero, so the conversion to a
    // string below always finds an end.
    std::snprintf(text.data(), text.size(), kDeviceUidFormat, channelNumber);
    return text.data();
}

Presence presenceOf(const PlugInLookup& lookup) {
    if (lookup.found()) {
        return Presence::kPresent;
    }
    // findPlugIn itself sets kUnsupportedFormat for an answer of the wrong type. A lookup with
    // status kOk but kUnknownObject is not caught here and falls through to kAbsent: the driver
    // did answer, and named no plug-in.
    if (lookup.status == hal::status::kUnspecified ||
        lookup.status == hal::status::kUnsupportedFormat) {
        return Presence::kUnknown;
    }
    return Presence::kAbsent;
}

PlugInLookup findPlugIn(hal::PropertyCalls& calls) {
    hal::Value value;
    const std::optional<hal::Value> qualifier{std::string(kBundleId)};
    const hal::Status status =
        calls.get(hal::kSystemObject, at(selector::kPlugInForBundleId), qualifier, value);
    if (status != hal::status::kOk) {
        return {.status = status, .plugIn = hal::kUnknownObject};
    }
    const auto* id = std::get_if<std::uint32_t>(&value);
    if (id == nullptr) {
        return {.status = hal::status::kUnsupportedFormat, .plugIn = hal::kUnknownObject};
    }
    // The ID may still be kUnknownObject with status kOk, so callers must ask found() and not look
    // at the status alone.
    return {.status = status, .plugIn = *id};
}

hal::ObjectId findDevice(hal::PropertyCalls& calls, int channelNumber) {
    return deviceIn(readOne(calls, deviceLookup(channelNumber)));
}

PerChannel<ChannelLookup> lookUpChannels(hal::PropertyCalls& calls) {
    std::array<hal::Read, kChannels> lookups;
    for (std::size_t c = 0; c < kChannels; ++c) {
        lookups[c] = deviceLookup(static_cast<int>(c) + 1);
    }
    std::array<hal::ReadResult, kChannels> devices;
    calls.getMany(lookups, devices);

    PerChannel<ChannelLookup> looked{};
    std::array<hal::Read, std::size_t{2} * kChannels> reads;
    std::size_t count = 0;
    // Reads are packed without gaps, two for each device found. If only channels 1 and 3 have
    // devices, slots 0 and 1 belong to channel 1, slots 2 and 3 to channel 3, and count ends at 4.
    for (std::size_t c = 0; c < kChannels; ++c) {
        looked[c].device = answerOf<std::uint32_t>(devices[c]);
        if (found(looked[c].device)) {
            reads[count++] = deviceRead(*looked[c].device, selector::kRunningSomewhere);
            reads[count++] = deviceRead(*looked[c].device, selector::kNominalSampleRate);
        }
    }
    std::array<hal::ReadResult, std::size_t{2} * kChannels> answers;
    // Just the filled part goes out; the slots past count hold default reads that name no device
    // of ours.
    calls.getMany(std::span(reads).first(count), std::span(answers).first(count));
    std::size_t next = 0;
    // Unpacks by repeating the walk above: same channel order, same found() test, in-use before
    // rate. Changing one loop without the other would give a channel its neighbour's answers. A
    // failed read still uses up its slot, so the ones after it stay aligned.
    for (ChannelLookup& channel : looked) {
        if (found(channel.device)) {
            channel.inUse = runningIn(answers[next++]);
            channel.rate = rateIn(answers[next++]);
        }
    }
    return looked;
}

hal::Status setNominalRate(hal::PropertyCalls& calls, hal::ObjectId device, double hertz) {
    return calls.set(device, at(selector::kNominalSampleRate), hal::Value{hertz});
}

std::optional<NameList> readNames(hal::PropertyCalls& calls, hal::ObjectId plugIn) {
    return readNamesWithStatus(calls, plugIn).names;
}

NamesRead readNamesWithStatus(hal::PropertyCalls& calls, hal::ObjectId plugIn) {
    hal::Status status = hal::status::kOk;
    const auto array = readArray(calls, plugIn, selector::kNames, status);
    if (!array) {
        return {.status = status, .names = std::nullopt};
    }
    NameList names;
    names.reserve(array->size());
    for (const hal::Entry& entry : *array) {
        const auto* text = std::get_if<std::string>(&entry);
        // An entry that is not text keeps its place as nullopt; skipping it would shift later
        // names to the wrong channels.
        names.push_back(text != nullptr ? std::optional<std::string>(*text) : std::nullopt);
    }
    return {.status = status, .names = std::move(names)};
}

PerChannel<std::optional<bool>> readFlags(hal::PropertyCalls& calls, hal::ObjectId plugIn,
                                          std::uint32_t selector) {
    // A failed read becomes 16 absent flags, the same result as an empty array. Use tryReadFlags
    // where that difference matters.
    return tryReadFlags(calls, plugIn, selector).value_or(PerChannel<std::optional<bool>>{});
}

std::optional<PerChannel<std::optional<bool>>> tryReadFlags(hal::PropertyCalls& calls,
                                                            hal::ObjectId plugIn,
                                                            std::uint32_t selector) {
    return readPerChannel<bool>(calls, plugIn, selector,
                                [](const hal::Entry& entry) -> std::optional<bool> {
                                    // The number is truncated before the test against zero, so 0.5
                                    // reads as false and -1 as true; NaN or 3e9 has no 32-bit
                                    // value and is absent.
                                    const auto value = asInt32(entry);
                                    return value ? std::optional<bool>(*value != 0) : std::nullopt;
                                });
}

std::optional<PerChannel<std::optional<float>>> tryReadFloats(hal::PropertyCalls& calls,
                                                              hal::ObjectId plugIn,
                                                              std::uint32_t selector) {
    return readPerChannel<float>(calls, plugIn, selector, asFiniteFloat);
}

std::optional<PerChannel<std::optional<float>>> tryReadGains(hal::PropertyCalls& calls,
                                                             hal::ObjectId plugIn) {
    return readPerChannel<float>(calls, plugIn, selector::kGains, asGain);
}

hal::Status writeNames(hal::PropertyCalls& calls, hal::ObjectId plugIn,
                       const PerChannel<std::string>& names) {
    return calls.set(plugIn, at(selector::kNames),
                     hal::Value{hal::Array(names.begin(), names.end())});
}

hal::Status writeFlags(hal::PropertyCalls& calls, hal::ObjectId plugIn, std::uint32_t selector,
                       const PerChannel<bool>& flags) {
    hal::Array array;
    array.reserve(flags.size());
    for (const bool flag : flags) {
        // The explicit int32_t fixes which numeric type the entry carries; the flag is not sent as
        // a bool.
        array.emplace_back(hal::Number{std::int32_t{flag ? 1 : 0}});
    }
    return calls.set(plugIn, at(selector), hal::Value{std::move(array)});
}

hal::Status writeFloats(hal::PropertyCalls& calls, hal::ObjectId plugIn, std::uint32_t selector,
                        const PerChannel<float>& values) {
    hal::Array array;
    array.reserve(values.size());
    for (const float value : values) {
        array.emplace_back(hal::Number{value});
    }
    return calls.set(plugIn, at(selector), hal::Value{std::move(array)});
}

PerChannel<float> levelsOrSilence(const PerChannel<std::optional<float>>& read) {
    return orDefault(read, 0.0F);
}
// An infinite gain from tryReadGains counts as read and passes through, so callers must be ready
// for it; NaN was already absent and becomes 0.
PerChannel<float> gainsOrUnity(const PerChannel<std::optional<float>>& read) {
    return orDefault(read, 0.0F);
}
PerChannel<bool> mutesOrSounding(const PerChannel<std::optional<bool>>& read) {
    return orDefault(read, false);
}
// The one default that differs from a zeroed value: a channel whose flag was not read counts as
// shown.
PerChannel<bool> visibilityOrShown(const PerChannel<std::optional<bool>>& read) {
    return orDefault(read, true);
}

}  // namespace tavrin::driver
