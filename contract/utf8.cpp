#include "contract/utf8.h"

#include <array>

namespace tavrin::contract {
namespace {

// The lead bytes of UTF-8, each with its character's length, the bits of the code it carries and
// the range its second byte may take. The ranges are what leave out overlong forms, surrogates and
// codes beyond U+10FFFF; every later byte is a continuation, 0x80..0xBF, carrying six bits.
struct Lead {
    unsigned char first;
    unsigned char last;
    std::size_t length;
    unsigned char codeBits;
    unsigned char secondLow;
    unsigned char secondHigh;
};
constexpr unsigned char kContinuationLow = 0x80;
constexpr unsigned char kContinuationHigh = 0xBF;
constexpr std::array<Lead, 9> kLeads{{
    {0x00, 0x7F, 1, 0x7F, 0x00, 0x00},  // ASCII
    {0xC2, 0xDF, 2, 0x1F, 0x80, 0xBF},  // U+0080..U+07FF (0xC0 and 0xC1 lead only overlong forms)
    {0xE0, 0xE0, 3, 0x0F, 0xA0, 0xBF},  // U+0800..U+0FFF; below 0xA0 overlong
    {0xE1, 0xEC, 3, 0x0F, 0x80, 0xBF},  // U+1000..U+CFFF
    {0xED, 0xED, 3, 0x0F, 0x80, 0x9F},  // U+D000..U+D7FF; above 0x9F the surrogates
    {0xEE, 0xEF, 3, 0x0F, 0x80, 0xBF},  // U+E000..U+FFFF
    {0xF0, 0xF0, 4, 0x07, 0x90, 0xBF},  // U+10000..U+3FFFF; below 0x90 overlong
    {0xF1, 0xF3, 4, 0x07, 0x80, 0xBF},  // U+40000..U+FFFFF
    {0xF4, 0xF4, 4, 0x07, 0x80, 0x8F},  // U+100000..U+10FFFF; above 0x8F beyond Unicode
}};

const Lead* leadOf(unsigned char byte) {
    for (const Lead& lead : kLeads) {
        if (byte >= lead.first && byte <= lead.last) {
            return &lead;
        }
    }
    return nullptr;
}

Utf8Character none(std::size_t length) {
    return {U'\uFFFD', length, false};
}

}  // namespace

Utf8Character firstCharacter(std::string_view text) {
    if (text.empty()) {
        return none(0);
    }
    const auto first = static_cast<unsigned char>(text.front());
    const Lead* lead = leadOf(first);
    if (lead == nullptr) {
        return none(1);
    }
    auto code = static_cast<char32_t>(first & lead->codeBits);
    for (std::size_t k = 1; k < lead->length; ++k) {
        if (k >= text.size()) {
            return none(k);
        }
        const auto byte = static_cast<unsigned char>(text[k]);
        const unsigned char low = k == 1 ? lead->secondLow : kContinuationLow;
        const unsigned char high = k == 1 ? lead->secondHigh : kContinuationHigh;
        if (byte < low || byte > high) {
            return none(k);
        }
        code = (code << 6U) | (byte & 0x3FU);
    }
    return {code, lead->length, true};
}

bool validUtf8(std::string_view text) {
    while (!text.empty()) {
        const Utf8Character character = firstCharacter(text);
        if (!character.valid) {
            return false;
        }
        text.remove_prefix(character.length);
    }
    return true;
}

}  // namespace tavrin::contract
