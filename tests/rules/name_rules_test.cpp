/*
 * Checks that trimmed() takes white space, Unicode kinds included, off both ends of a name.
 */
#include "panel/name_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::panel {
namespace {

TEST(NameRules, TrimsEveryKindOfOuterWhiteSpaceOnly) {
    // The emoji is a surrogate pair, two UTF-16 units that must both survive. A name of blanks
    // alone becomes empty.
    const struct {
        std::u16string typed;
        std::u16string kept;
    } cases[] = {
        {u"Voice", u"Voice"},
        {u"  Voice  ", u"Voice"},
        {u"\tVoice\n", u"Voice"},
        {u"\u00A0Voice\u2009", u"Voice"},
        {u"\u3000Voice\u2028", u"Voice"},
        {u"\u0085Voice\u2029\r", u"Voice"},
        {u"Voice  Over", u"Voice  Over"},
        {u"\u200BVoice", u"\u200BVoice"},  // zero width space is not white space
        {u"   ", u""},
        {u"", u""},
        {u" \U0001F3A4 Mic ", u"\U0001F3A4 Mic"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::u16string(trimmed(c.typed)), c.kept);
    }
}

}  // namespace
}  // namespace tavrin::panel
