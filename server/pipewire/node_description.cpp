#include "pipewire/node_description.h"

#include <cstdint>

#include "contract/name_rule.h"

namespace tavrin::pw {
namespace {

constexpr char32_t kNotWhiteSpace = 0x10000;  // White_Space has no character beyond the BMP

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// The code point whose encoding is `bytes` (a lead byte and its continuations).
char32_t decode(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    const std::size_t extra = bytes.size() - 1;
    char32_t value = extra == 0 ? lead : lead & (0x3FU >> extra);
    for (std::size_t k = 1; k < bytes.size(); ++k) {
        value = (value << 6U) | (static_cast<unsigned char>(bytes[k]) & 0x3FU);
    }
    return value;
}

bool isSpace(std::string_view character) {
    const char32_t code = decode(character);
    return code < kNotWhiteSpace && contract::isWhiteSpace(static_cast<char16_t>(code));
}

std::size_t firstLength(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && isContinuation(text[length])) {
        ++length;
    }
    return length;
}

std::size_t lastLength(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && isContinuation(text[text.size() - length])) {
        ++length;
    }
    return length;
}

}  // namespace

std::string nodeDescription(int channel, std::string_view name) {
    while (!name.empty() && isSpace(name.substr(0, firstLength(name)))) {
        name.remove_prefix(firstLength(name));
    }
    while (!name.empty() && isSpace(name.substr(name.size() - lastLength(name)))) {
        name.remove_suffix(lastLength(name));
    }
    return name.empty() ? "Tavrin " + std::to_string(channel) : std::string(name);
}

}  // namespace tavrin::pw
