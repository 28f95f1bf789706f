#include "panel/write_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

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
        EXPECT_EQ(everyChannel(c.first, c.then), c.all) << c.what;
        EXPECT_EQ(complete(c.first), c.firstComplete) << c.what;
    }
}

TEST(WriteRules, AReadTeachesEveryChannelOrNone) {
    EXPECT_EQ(learntFrom(std::optional<std::array<bool, 3>>{{true, false, true}}),
              (Learnt<bool, 3>{true, false, true}));
    EXPECT_EQ(learntFrom(std::optional<std::array<bool, 3>>{}), (Learnt<bool, 3>{}));
    EXPECT_TRUE(complete(learntFrom(std::optional<std::array<bool, 3>>{{false, false, false}})));
    EXPECT_FALSE(complete(learntFrom(std::optional<std::array<bool, 3>>{})));
}

}  // namespace
}  // namespace tavrin::panel
