/*
 * Checks, row by row, the rules that turn partly known channel values into the full set of four a
 * write needs. The first test merges two partial sets directly. The second passes in callbacks for
 * reading and showing, records their calls and compares that record with the row. In both, one
 * channel left without a value empties the whole result.
 */
#include "panel/write_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::panel {
namespace {

using Four = Learnt<int, 4>;
constexpr auto kNone = std::nullopt;

TEST(WriteRules, EveryChannelTakesTheFirstValueThenTheSecondAndNeedsOneForEach) {
    const struct {
        const char* what;
        Four first;
        Four then;
        std::optional<std::array<int, 4>> all;
        bool firstComplete;
    } cases[] = {
        {"all first", {1, 2, 3, 4}, {}, std::array{1, 2, 3, 4}, true},
        {"first wins over then", {1, 2, 3, 4}, {5, 6, 7, 8}, std::array{1, 2, 3, 4}, true},
        {"then fills the gaps", {1, kNone, kNone, 4}, {5, 6, 7, 8}, std::array{1, 6, 7, 4}, false},
        {"all then", {}, {5, 6, 7, 8}, std::array{5, 6, 7, 8}, false},
        {"first channel in neither", {kNone, 2, 3, 4}, {kNone, 6, 7, 8}, std::nullopt, false},
        {"last channel in neither", {1, 2, 3, kNone}, {5, 6, 7, kNone}, std::nullopt, false},
        {"nothing known", {}, {}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Merging goes channel by channel: {1, none, none, 4} over {5, 6, 7, 8} gives {1, 6, 7,
        // 4}.
        EXPECT_EQ(everyChannel(c.first, c.then), c.all) << c.what;
        // Only the first set counts here, so a row whose gaps the second set fills still expects
        // false.
        EXPECT_EQ(complete(c.first), c.firstComplete) << c.what;
    }
}

// Channels the panel does not know are read again and shown as the driver gives them; the write
// waits until every channel is known, and a channel the panel knows is neither read nor shown.
TEST(WriteRules, EveryChannelKnownReadsTheUnknownOnesAgain) {
    const struct {
        const char* what;
        Four known;
        // Known channels get a different value here, mostly 9, so one wrongly taken from the read
        // would show up in the result.
        std::optional<Four> readAgain;
        std::optional<std::array<int, 4>> written;
        std::vector<std::size_t> shown;
        bool read;
    } cases[] = {
        {"all known: no read", {1, 2, 3, 4}, Four{9, 9, 9, 9}, std::array{1, 2, 3, 4}, {}, false},
        {"gaps read again",
         {1, kNone, 3, kNone},
         Four{9, 6, 9, 8},
         std::array{1, 6, 3, 8},
         {1, 3},
         true},
        {"the read failed", {1, kNone, 3, 4}, std::nullopt, std::nullopt, {}, true},
        {"the read is short",
         {kNone, 2, 3, kNone},
         Four{5, 6, kNone, kNone},
         std::nullopt,
         {0},
         true},
        {"first channel unknown",
         {kNone, 2, 3, 4},
         Four{-7, kNone, kNone, kNone},
         std::array{-7, 2, 3, 4},
         {0},
         true},
        {"nothing known", {}, Four{5, 6, 7, 8}, std::array{5, 6, 7, 8}, {0, 1, 2, 3}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool read = false;
        std::vector<std::pair<std::size_t, int>> shown;
        const auto written = everyChannelKnown(
            c.known,
            [&] {
                // Set before the answer is returned, so a failed read still counts as a read.
                read = true;
                return c.readAgain;
            },
            [&](std::size_t channel, int value) { shown.emplace_back(channel, value); });
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(read, c.read);
        // Must stop the test on a mismatch, as the loop indexes both lists. After a failed read
        // both are empty, so the missing answer is never dereferenced.
        ASSERT_EQ(shown.size(), c.shown.size());
        for (std::size_t k = 0; k < shown.size(); ++k) {
            EXPECT_EQ(shown[k].first, c.shown[k]);
            EXPECT_EQ(shown[k].second, *(*c.readAgain)[c.shown[k]]);
        }
    }
}

}  // namespace
}  // namespace tavrin::panel
