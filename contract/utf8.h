// UTF-8 read one character at a time. Names come from any client and any state file, so every
// rule that judges or shows one reads its bytes the same way, valid or not.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrin::contract {

// What a text starts with: one character, or bytes that are none.
struct Utf8Character {
    // The code point; U+FFFD (the replacement character) when the bytes are none.
    char32_t code = U'\uFFFD';
    // The bytes it takes, 1 to 4 (0 only for an empty text). Bytes that are no character take
    // the longest start of a character they hold, at least one byte, and never a byte that may
    // begin the next character: a reader that steps on by it meets every valid character.
    std::size_t length = 0;
    bool valid = false;
};

// The first character of `text`. Not valid: a byte that leads no character (a continuation byte,
// 0xC0, 0xC1, 0xF5..0xFF), a character cut short or broken by a byte that does not continue it,
// an overlong form, a surrogate (U+D800..U+DFFF), or a code beyond U+10FFFF.
Utf8Character firstCharacter(std::string_view text);

// True when the whole text is characters.
bool validUtf8(std::string_view text);

}  // namespace tavrin::contract
