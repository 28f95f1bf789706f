#include "contract/name_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::contract {
namespace {

// Every character with the Unicode White_Space property, one by one.
const std::vector<char16_t> kEveryWhiteSpace{
    u'\u0009', u'\u000A', u'\u000B', u'\u000C', u'\u000D',  // tab .. carriage return
    u'\u0020',                                              // space
    u'\u0085',                                              // next line
    u'\u00A0',                                              // no-break space
    u'\u1680',                                              // ogham space mark
    u'\u2000', u'\u2001', u'\u2002', u'\u2003', u'\u2004', u'\u2005',
    u'\u2006', u'\u2007', u'\u2008', u'\u2009', u'\u200A',  // en quad .. hair space
    u'\u2028', u'\u2029',                                   // line and paragraph separators
    u'\u202F',                                              // narrow no-break space
    u'\u205F',                                              // medium mathematical space
    u'\u3000',                                              // ideographic space
};

TEST(NameRules, TrimsEveryKindOfOuterWhiteSpaceOnly) {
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

TEST(NameRules, EachWhiteSpaceCharacterIsTrimmedAtBothEndsAndKeptInside) {
    for (const char16_t space : kEveryWhiteSpace) {
        SCOPED_TRACE(::testing::PrintToString(space));
        const std::u16string outer = std::u16string(1, space).append(u"Voice").append(1, space);
        EXPECT_EQ(std::u16string(trimmed(outer)), u"Voice");
        const std::u16string inner = std::u16string(u"Voice").append(1, space).append(u"Over");
        EXPECT_EQ(std::u16string(trimmed(inner)), inner);
    }
}

// Both sides of every edge of the set at once: every other UTF-16 code unit stays.
TEST(NameRules, NoOtherCodeUnitIsWhiteSpace) {
    std::vector<char16_t> found;
    for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        if (isWhiteSpace(static_cast<char16_t>(unit))) {
            found.push_back(static_cast<char16_t>(unit));
        }
    }
    EXPECT_EQ(found, kEveryWhiteSpace);
}

// Both sides of every edge: the C0 controls, DEL and the C1 controls, and nothing else.
TEST(NameRules, ControlCharactersAreC0DelAndC1) {
    const struct {
        char32_t code;
        bool control;
    } cases[] = {
        {0x00, true},  {0x09, true},  {0x0A, true},  {0x1B, true},    {0x1F, true},
        {0x20, false}, {0x7E, false}, {0x7F, true},  {0x80, true},    {0x85, true},
        {0x9F, true},  {0xA0, false}, {0xE9, false}, {0x2028, false}, {0x1F3A4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.code));
        EXPECT_EQ(isControlCharacter(c.code), c.control);
    }
}

TEST(NameRules, NamesWithAControlCharacterAreFoundInUtf8) {
    const struct {
        std::string name;
        bool control;
    } cases[] = {
        {"Voice", false},
        {"", false},
        {"M\xC3\xBAsica \xF0\x9F\x8E\xA4", false},  // Música and a microphone
        {"no\xC2\xA0"
         "break",
         false},  // U+00A0, right after the C1 range
        {"red\x1B[31m", true},
        {"two\nlines", true},
        {std::string("ab\0cd", 5), true},
        {"tab\there", true},
        {"del\x7F", true},
        {"c1\xC2\x80", true},
        {"c1\xC2\x9F", true},
        {"\xE2\x80\xA8", false},  // U+2028: a separator, not a control; 0x80 is no lead byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasControlCharacter(c.name), c.control);
    }
}

}  // namespace
}  // namespace tavrin::contract
