/*
 * Parses an ID strictly from its text, and gets process IDs from the same parse with a narrower
 * range.
 */
#include "pipewire/dict_numbers.h"

#include <spa/utils/defs.h>

#include <cstdlib>
#include <limits>

namespace tavrin::pw {

std::optional<std::uint32_t> idProperty(const spa_dict* props, const char* key) {
    const char* text = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
    if (text == nullptr) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // "42x" leaves `end` on the x, and empty text leaves it at the start. Overflow returns
    // ULONG_MAX, which the range test catches.
    if (end == text || *end != '\0' || value >= SPA_ID_INVALID) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<int> processProperty(const spa_dict* props, const char* key) {
    const auto value = idProperty(props, key);
    // Zero is a usable object ID but no process here.
    if (!value || *value == 0 ||
        *value > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

}  // namespace tavrin::pw
