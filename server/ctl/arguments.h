// The command line's words as numbers, selectors and statuses: whole words only, nothing
// trailing, and no number that is not finite.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "contract/hal.h"

namespace tavrin::ctl {

template <class Int>
std::optional<Int> parseInteger(std::string_view text) {
    Int value{};
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseFinite(std::string_view text);
// Four characters such as 'gain'.
std::optional<std::uint32_t> parseSelector(std::string_view text);
// A number, or four characters such as '!dat'.
std::optional<hal::Status> parseStatus(std::string_view text);
std::optional<int> parseChannel(std::string_view text);

}  // namespace tavrin::ctl
