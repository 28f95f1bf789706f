// Reading the values that sets of the driver's properties carry. A per-channel set applies at most
// its first 16 entries; any of those that is of the wrong type or not a finite number spoils the
// whole set (nullopt), so the driver never stores half a write or a non-finite number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/hal.h"

namespace tavrin::core {

// The longest name the driver keeps, in UTF-8 bytes: generous for any real name, and small enough
// that 16 of them always fit a state file and a message.
inline constexpr std::size_t kMaxNameBytes = 1024;

// Strings the driver takes as names (see acceptableName).
std::optional<std::vector<std::string>> namesOf(const hal::Value& value);
// Numbers of any type, by value, that fit a finite float.
std::optional<std::vector<float>> floatsOf(const hal::Value& value);
// Numbers of any type, by value: non-zero is true.
std::optional<std::vector<bool>> flagsOf(const hal::Value& value);
// Strings that name an output to listen on: empty for the default, or a name the driver takes
// (see acceptableName) that is not one of the channels' own devices.
std::optional<std::vector<std::string>> outputNamesOf(const hal::Value& value);

// The value of a number whatever its type.
double numberValue(const hal::Number& number);
// `value` as a float when it is finite and within the float range.
std::optional<float> finiteFloat(double value);

// Valid UTF-8, no longer than kMaxNameBytes, and no control character in it.
bool acceptableName(std::string_view name);
// The name by which programs reach channel 1..16's device, "tavrin_N", or its source's,
// "tavrin_N.source": listening there would loop the channel into itself or another.
bool isChannelDeviceName(std::string_view name);

// Rough memory a value takes, to bound the journal.
std::size_t approximateSize(const hal::Value& value);

}  // namespace tavrin::core
