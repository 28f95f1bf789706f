// UTF-8 read one character at a time: every length's first and last character, and each way bytes
// can fail to be one.
#include "contract/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::contract {
namespace {

constexpr char32_t kNone = U'\uFFFD';

struct Case {
    std::string bytes;
    char32_t code;
    std::size_t length;
    bool valid;
};

const std::vector<Case> kCases{
    // Valid, at both ends of each length.
    {std::string(1, '\0'), U'\u0000', 1, true},
    {"\x7F", U'\u007F', 1, true},
    {"\xC2\x80", U'\u0080', 2, true},
    {"\xDF\xBF", U'\u07FF', 2, true},
    {"\xE0\xA0\x80", U'\u0800', 3, true},
    {"\xED\x9F\xBF", U'\uD7FF', 3, true},  // just below the surrogates
    {"\xEE\x80\x80", U'\uE000', 3, true},  // just above them
    {"\xEF\xBF\xBF", U'\uFFFF', 3, true},
    {"\xF0\x90\x80\x80", U'\U00010000', 4, true},
    {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
    {"A\x80", U'A', 1, true},  // only the first character is read
    // Overlong: a code written longer than it needs; only the lead byte is taken.
    {"\xC0\x80", kNone, 1, false},
    {"\xC1\xBF", kNone, 1, false},
    {"\xE0\x9F\xBF", kNone, 1, false},
    {"\xF0\x8F\xBF\xBF", kNone, 1, false},
    // Surrogates.
    {"\xED\xA0\x80", kNone, 1, false},
    {"\xED\xBF\xBF", kNone, 1, false},
    // Beyond U+10FFFF.
    {"\xF4\x90\x80\x80", kNone, 1, false},
    {"\xF5\x80\x80\x80", kNone, 1, false},
    {"\xF7\xBF\xBF\xBF", kNone, 1, false},
    {"\xF8\x88\x80\x80\x80", kNone, 1, false},
    {"\xFF", kNone, 1, false},
    // Cut short: what there is of the character is taken.
    {"\xC2", kNone, 1, false},
    {"\xE2\x82", kNone, 2, false},
    {"\xF0\x9F\x8E", kNone, 3, false},
    // Broken by a byte that does not continue it; that byte is left for the next character.
    {"\xE2\x82"
     "A",
     kNone, 2, false},
    {"\xF0\x9F\xC2\xA0", kNone, 2, false},
    {"\xC2\xC2\x80", kNone, 1, false},
    // A stray continuation byte.
    {"\x80", kNone, 1, false},
    {"\xBF\xBF", kNone, 1, false},
};

TEST(Utf8, TheFirstCharacterItsLengthAndWhetherItIsOne) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const Utf8Character found = firstCharacter(c.bytes);
        EXPECT_EQ(static_cast<std::uint32_t>(found.code), static_cast<std::uint32_t>(c.code));
        EXPECT_EQ(found.length, c.length);
        EXPECT_EQ(found.valid, c.valid);
    }
}

TEST(Utf8, AnEmptyTextHoldsNoCharacter) {
    const Utf8Character found = firstCharacter("");
    EXPECT_FALSE(found.valid);
    EXPECT_EQ(found.length, 0U);
}

// A text is valid only when each of its characters is, wherever the broken one stands.
TEST(Utf8, ValidTextIsCharactersThroughout) {
    EXPECT_TRUE(validUtf8(""));
    EXPECT_TRUE(validUtf8("M\xC3\xBAsica \xF0\x9F\x8E\xA4"));  // Música and a microphone
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const bool whole = c.valid && c.length == c.bytes.size();
        EXPECT_EQ(validUtf8(c.bytes), whole);
        EXPECT_EQ(validUtf8("ab" + c.bytes), whole);
        EXPECT_EQ(validUtf8(c.bytes + "ab"), whole);
        EXPECT_EQ(validUtf8("\xC3\xBA" + c.bytes + "\xC3\xBA"), whole);
    }
}

// Stepping on by each length meets every valid character after the broken ones.
TEST(Utf8, ReadingOnMeetsEveryCharacterPastBrokenBytes) {
    const std::string text =
        "\xE2\x82"
        "A\xF0\x9F\xC2\xA0\x80\xED\xA0\x80"
        "\xF0\x9F\x8E\xA4\xC2";
    std::vector<std::uint32_t> codes;
    std::vector<std::size_t> lengths;
    for (std::string_view rest = text; !rest.empty();) {
        const Utf8Character c = firstCharacter(rest);
        codes.push_back(c.valid ? static_cast<std::uint32_t>(c.code) : 0xFFFDU);
        lengths.push_back(c.length);
        rest.remove_prefix(c.length);
    }
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0xFFFD, 'A', 0xFFFD, 0xA0, 0xFFFD, 0xFFFD, 0xFFFD,
                                                 0xFFFD, 0x1F3A4, 0xFFFD}));
    EXPECT_EQ(lengths, (std::vector<std::size_t>{2, 1, 2, 2, 1, 1, 1, 1, 4, 1}));
}

}  // namespace
}  // namespace tavrin::contract
