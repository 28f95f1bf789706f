/*
 * Unpacks a code from its top byte down, so 0x77686F3F reads "who?"; one byte outside 0x20 to 0x7E
 * empties the result.
 */
#include "contract/hal.h"

namespace tavrin::hal {

std::string fourCcText(std::uint32_t code) {
    std::string text(4, ' ');
    for (std::size_t i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>((code >> (8U * (3U - i))) & 0xFFU);
        if (c < 0x20U || c > 0x7EU) {
            return {};
        }
        text[i] = static_cast<char>(c);
    }
    return text;
}

}  // namespace tavrin::hal
