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

// The UTF-8 of a code point.
std::string utf8Of(char32_t code) {
    const auto c = static_cast<std::uint32_t>(code);
    const auto byte = [](std::uint32_t bits) { return static_cast<char>(bits); };
    if (c < 0x80U) {
        return {byte(c)};
    }
    if (c < 0x800U) {
        return {byte(0xC0U | (c >> 6U)), byte(0x80U | (c & 0x3FU))};
    }
    if (c < 0x10000U) {
        return {byte(0xE0U | (c >> 12U)), byte(0x80U | ((c >> 6U) & 0x3FU)),
                byte(0x80U | (c & 0x3FU))};
    }
    return {byte(0xF0U | (c >> 18U)), byte(0x80U | ((c >> 12U) & 0x3FU)),
            byte(0x80U | ((c >> 6U) & 0x3FU)), byte(0x80U | (c & 0x3FU))};
}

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

TEST(NameRules, TrimsUtf8TheSameWay) {
    const struct {
        std::string typed;
        std::string kept;
    } cases[] = {
        {"Voice", "Voice"},
        {"  Voice  ", "Voice"},
        {"\tVoice\n", "Voice"},
        {"\u00A0Voice\u2009", "Voice"},
        {"\u3000Voice\u2028", "Voice"},
        {"\u0085Voice\u2029\r", "Voice"},
        {"Voice  Over", "Voice  Over"},
        {"\u200BVoice", "\u200BVoice"},  // zero width space is not white space
        {"   ", ""},
        {"", ""},
        {" \U0001F3A4 Mic ", "\U0001F3A4 Mic"},
        // Bytes that are no character are no white space, whatever they would decode to.
        {" \xFF ", "\xFF"},
        {"\xC0\xA0Voice\xC0\xA0", "\xC0\xA0Voice\xC0\xA0"},      // an overlong space
        {"\xE3\x80 Voice \xE3\x80", "\xE3\x80 Voice \xE3\x80"},  // an ideographic space cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(std::string(trimmed(c.typed)), c.kept);
    }
}

TEST(NameRules, EachWhiteSpaceCharacterIsTrimmedAtBothEndsAndKeptInside) {
    for (const char16_t space : kEveryWhiteSpace) {
        SCOPED_TRACE(::testing::PrintToString(space));
        const std::u16string outer = std::u16string(1, space).append(u"Voice").append(1, space);
        EXPECT_EQ(std::u16string(trimmed(outer)), u"Voice");
        const std::u16string inner = std::u16string(u"Voice").append(1, space).append(u"Over");
        EXPECT_EQ(std::u16string(trimmed(inner)), inner);

        const std::string space8 = utf8Of(space);
        EXPECT_EQ(std::string(trimmed(space8 + "Voice" + space8)), "Voice");
        const std::string inner8 = "Voice" + space8 + "Over";
        EXPECT_EQ(std::string(trimmed(inner8)), inner8);
    }
}

// Every code point read from UTF-8, beyond the BMP too: only the white space is trimmed.
TEST(NameRules, NoOtherCodePointIsWhiteSpaceInUtf8) {
    std::vector<char16_t> found;
    for (char32_t code = 0; code <= U'\U0010FFFF'; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) {
            continue;  // surrogates are no characters
        }
        if (trimmed(utf8Of(code)).empty()) {
            found.push_back(static_cast<char16_t>(code));
        }
    }
    EXPECT_EQ(found, kEveryWhiteSpace);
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
        {"cut\xC2"
         "\x1B",
         true},               // a control right after a character cut short
        {"\xC0\x9B", false},  // an overlong ESC is no character at all (nor a valid name)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasControlCharacter(c.name), c.control);
    }
}

}  // namespace
}  // namespace tavrin::contract
