#include "panel/name_rules.h"

#include <algorithm>
#include <array>

namespace tavrin::panel {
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

}  // namespace tavrin::panel
