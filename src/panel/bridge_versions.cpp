#include "panel/bridge_versions.h"

#include <charconv>

namespace tavrin::panel {
namespace {

// Reads a decimal number at the front of `text` and drops it; false when none is there.
bool takeNumber(std::string_view& text, int& number) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc{} || stop == text.data()) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
    return true;
}

bool takeDot(std::string_view& text) {
    if (text.empty() || text.front() != '.') {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

}  // namespace

bool amendsAccessibilityBridgeOf(std::string_view qtVersion) {
    // Major, minor, and a patch level where there is one; anything else is not a version this
    // was tested against.
    int major = 0;
    int minor = 0;
    int patch = 0;
    std::string_view rest = qtVersion;
    if (!takeNumber(rest, major) || !takeDot(rest) || !takeNumber(rest, minor)) {
        return false;
    }
    if (!rest.empty() && (!takeDot(rest) || !takeNumber(rest, patch) || !rest.empty())) {
        return false;
    }
    return major == 6 && minor == 4;
}

}  // namespace tavrin::panel
