#include "contract/name_rule.h"

#include <algorithm>
#include <array>

#include "contract/utf8.h"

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

bool isWhiteSpaceCharacter(const Utf8Character& character) {
    constexpr char32_t kBeyondWhiteSpace = 0x10000;  // White_Space has no character beyond the BMP
    return character.valid && character.code < kBeyondWhiteSpace &&
           isWhiteSpace(static_cast<char16_t>(character.code));
}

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

std::string_view trimmed(std::string_view utf8) {
    // One pass forward: where the first character that is no white space begins, and where the
    // last one ends.
    std::size_t begin = utf8.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Character character = firstCharacter(utf8.substr(at));
        if (!isWhiteSpaceCharacter(character)) {
            begin = std::min(begin, at);
            end = at + character.length;
        }
        at += character.length;
    }
    return begin < end ? utf8.substr(begin, end - begin) : std::string_view();
}

bool isControlCharacter(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

bool hasControlCharacter(std::string_view utf8) {
    while (!utf8.empty()) {
        const Utf8Character character = firstCharacter(utf8);
        if (character.valid && isControlCharacter(character.code)) {
            return true;
        }
        utf8.remove_prefix(character.length);
    }
    return false;
}

}  // namespace tavrin::contract
