#include "contract/name_rule.h"

#include <algorithm>
#include <array>

namespace tavrin::contract {
namespace {

// The Unicode White_Space property, as ranges of code points.
struct Range {
    char16_t first;
    char16_t last;
};
constexpr std::array<Range, 10> kWhiteSpace{{
    {u'\u0009', u'\u000D'},  // tab, line feed, line tab, form feed, carriage return
    {u'\u0020', u'\u0020'},  // space
    {u'\u0085', u'\u0085'},  // next line
    {u'\u00A0', u'\u00A0'},  // no-break space
    {u'\u1680', u'\u1680'},  // ogham space mark
    {u'\u2000', u'\u200A'},  // en quad .. hair space (U+200B zero width space is not one)
    {u'\u2028', u'\u2029'},  // line and paragraph separators
    {u'\u202F', u'\u202F'},  // narrow no-break space
    {u'\u205F', u'\u205F'},  // medium mathematical space
    {u'\u3000', u'\u3000'},  // ideographic space
}};

}  // namespace

bool isWhiteSpace(char16_t unit) {
    return std::any_of(kWhiteSpace.begin(), kWhiteSpace.end(),
                       [unit](Range r) { return unit >= r.first && unit <= r.last; });
}

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && isWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isControlCharacter(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

bool hasControlCharacter(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80U) {
            if (isControlCharacter(byte)) {
                return true;
            }
        } else if (byte == 0xC2U && i + 1 < utf8.size()) {
            // 0xC2 leads U+0080..U+00BF, whose code is its second byte; other lead bytes start
            // characters beyond the C1 controls, and continuation bytes start none.
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80U && isControlCharacter(next)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace tavrin::contract
