// Channel names as the panel saves them.
#pragma once

#include <string_view>

namespace tavrin::panel {

// True for the characters with the Unicode White_Space property (all of them are in the BMP).
bool isWhiteSpace(char16_t unit);
// The text without leading and trailing white space and line breaks; inner spaces stay.
std::u16string_view trimmed(std::u16string_view text);

}  // namespace tavrin::panel
