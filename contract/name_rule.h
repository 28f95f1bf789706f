// Channel names: how they are trimmed, and what no name may hold, for the panel and the drivers
// alike.
#pragma once

#include <string_view>

namespace tavrin::contract {

// True for the characters with the Unicode White_Space property (all of them are in the BMP).
bool isWhiteSpace(char16_t unit);
// The text without leading and trailing white space and line breaks; inner spaces stay.
std::u16string_view trimmed(std::u16string_view text);
// The same for UTF-8 text. Bytes that are no character are no white space: they stay.
std::string_view trimmed(std::string_view utf8);

// The C0 controls (NUL included), DEL and the C1 controls. A name is shown as it is by every
// program that lists the channel: one of these would run as an escape sequence in a terminal,
// break a listing's lines or cut the name short.
bool isControlCharacter(char32_t code);
// True when the UTF-8 text holds a control character; the drivers refuse such a name as they
// refuse one that is not UTF-8.
bool hasControlCharacter(std::string_view utf8);

}  // namespace tavrin::contract
