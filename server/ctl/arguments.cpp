/*
 * Converts whole words with std::from_chars, which ignores the locale and skips no leading spaces,
 * and answers nullopt for whatever does not fit.
 */
#include "arguments.h"

#include <cmath>

namespace tavrin::ctl {

std::optional<double> parseFinite(std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint32_t> parseSelector(std::string_view text) {
    if (text.size() != 4) {
        return std::nullopt;
    }
    std::uint32_t code = 0;
    for (const char c : text) {
        // The first character lands in the highest byte: "gain" gives 0x6761696E. The cast keeps
        // bytes above 0x7F from sign-extending over the others.
        code = (code << 8U) | static_cast<unsigned char>(c);
    }
    return code;
}

// The number is tried first, so "1234" means 1234, not four characters.
std::optional<hal::Status> parseStatus(std::string_view text) {
    if (auto number = parseInteger<std::int32_t>(text)) {
        return number;
    }
    if (auto code = parseSelector(text)) {
        return static_cast<hal::Status>(*code);
    }
    return std::nullopt;
}

std::optional<int> parseChannel(std::string_view text) {
    return parseInteger<int>(text);
}

}  // namespace tavrin::ctl
