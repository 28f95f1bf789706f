#include "panel/channel_state.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrin::panel {
namespace {

constexpr auto kNoAnswer = std::nullopt;
using State = ChannelState;

// Only an answer changes the label: a lookup or a use read that got none leaves a channel as it
// was shown, never hidden or idle on a guess.
TEST(ChannelState, OnlyAnAnswerChangesWhatIsShown) {
    const struct {
        const char* what;
        State shown;
        std::optional<bool> deviceFound;
        std::optional<bool> inUse;
        State after;
    } cases[] = {
        {"in use, no answer", State::kInUse, kNoAnswer, kNoAnswer, State::kInUse},
        {"idle, no answer", State::kIdle, kNoAnswer, kNoAnswer, State::kIdle},
        {"hidden, no answer", State::kHidden, kNoAnswer, kNoAnswer, State::kHidden},
        {"in use, hidden now", State::kInUse, false, kNoAnswer, State::kHidden},
        {"idle, hidden now", State::kIdle, false, kNoAnswer, State::kHidden},
        {"hidden, found in use", State::kHidden, true, true, State::kInUse},
        {"hidden, found idle", State::kHidden, true, false, State::kIdle},
        {"hidden, found, use unanswered", State::kHidden, true, kNoAnswer, State::kIdle},
        {"in use, use unanswered", State::kInUse, true, kNoAnswer, State::kInUse},
        {"idle, use unanswered", State::kIdle, true, kNoAnswer, State::kIdle},
        {"in use, idle now", State::kInUse, true, false, State::kIdle},
        {"idle, in use now", State::kIdle, true, true, State::kInUse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stateAfter(c.shown, c.deviceFound, c.inUse), c.after) << c.what;
    }
}

}  // namespace
}  // namespace tavrin::panel
