/*
 * Reads and writes the listening outputs, and reads the lists of available outputs and of programs
 * using a device. The reads share one path: readArray fetches the property, a failure there ends
 * in nullopt, and the entries are then taken singly, in pairs or in triples. A group that does not
 * fit is dropped on its own, so an empty list means the driver answered but nothing was usable.
 */
#include "driver/listening.h"

#include <cmath>
#include <limits>
#include <variant>

namespace tavrin::driver {
namespace {

// The pointer refers into the entry, so it is valid only while the array it came from lives.
const std::string* textOf(const hal::Entry& entry) {
    return std::get_if<std::string>(&entry);
}

std::int32_t processOf(const hal::Entry& entry) {
    const auto* number = std::get_if<hal::Number>(&entry);
    if (number == nullptr) {
        return 0;
    }
    const double value = std::visit([](auto v) { return static_cast<double>(v); }, number->value);
    // Fractions are refused, not truncated, because a rounded process ID would name another
    // process: 1234.0 gives 1234, while 12.5 and -1 give 0.
    if (!std::isfinite(value) || value != std::trunc(value) || value < 0 ||
        value > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<PerChannel<std::optional<std::string>>> tryReadListenOutputs(
    hal::PropertyCalls& calls, hal::ObjectId plugIn) {
    hal::Status status = hal::status::kOk;
    const auto array = readArray(calls, plugIn, selector::kListenOutputs, status);
    if (!array) {
        return std::nullopt;
    }
    PerChannel<std::optional<std::string>> outputs{};
    for (std::size_t c = 0; c < outputs.size() && c < array->size(); ++c) {
        if (const std::string* text = textOf((*array)[c])) {
            // An empty string is stored like any other, which keeps it distinct from an absent
            // entry.
            outputs[c] = *text;
        }
    }
    return outputs;
}

hal::Status writeListenOutputs(hal::PropertyCalls& calls, hal::ObjectId plugIn,
                               const PerChannel<std::string>& outputs) {
    return calls.set(plugIn, hal::Address{.selector = selector::kListenOutputs},
                     hal::Value{hal::Array(outputs.begin(), outputs.end())});
}

std::optional<std::vector<OutputChoice>> readOutputChoices(hal::PropertyCalls& calls,
                                                           hal::ObjectId plugIn) {
    hal::Status status = hal::status::kOk;
    const auto array = readArray(calls, plugIn, selector::kOutputChoices, status);
    if (!array) {
        return std::nullopt;
    }
    std::vector<OutputChoice> choices;
    // Written as i + 1 < size because size - 1 would wrap around on an empty array. With 5 entries
    // the pairs start at 0 and 2, and entry 4 is ignored.
    for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
        const std::string* name = textOf((*array)[i]);
        const std::string* description = textOf((*array)[i + 1]);
        if (name != nullptr && description != nullptr && !name->empty()) {
            choices.push_back({*name, *description});
        }
    }
    return choices;
}

std::optional<std::vector<ChannelUser>> readUsers(hal::PropertyCalls& calls, hal::ObjectId device) {
    hal::Status status = hal::status::kOk;
    const auto array = readArray(calls, device, selector::kUsers, status);
    if (!array) {
        return std::nullopt;
    }
    std::vector<ChannelUser> users;
    for (std::size_t i = 0; i + 2 < array->size(); i += 3) {
        const std::string* name = textOf((*array)[i]);
        const std::string* direction = textOf((*array)[i + 2]);
        const bool plays = direction != nullptr && *direction == kPlays;
        const bool records = direction != nullptr && *direction == kRecords;
        // One of the two directions must hold, so storing plays alone is enough: false then means
        // the program records. An unusable process ID does not drop the triple.
        if (name != nullptr && (plays || records)) {
            users.push_back({*name, processOf((*array)[i + 1]), plays});
        }
    }
    return users;
}

}  // namespace tavrin::driver
