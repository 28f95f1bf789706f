/*
 * Checks that ScopedToolkitChoices sets variables for its own lifetime and leaves those the user
 * has set alone.
 */
#include "app/toolkit_choices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace tavrin::app {
namespace {

// Keeps unset (nullopt) apart from empty, and copies the value because a later setenv() may
// invalidate getenv()'s pointer.
std::optional<std::string> env(const char* variable) {
    const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ToolkitChoices, LastOnlyWhileTheApplicationIsMadeAndKeepTheUsersOwn) {
    constexpr std::array choices{
        ToolkitChoice{"TAVRIN_TEST_CHOICE_OPEN", "1"},
        ToolkitChoice{"TAVRIN_TEST_CHOICE_USERS", "1"},
        ToolkitChoice{"TAVRIN_TEST_CHOICE_EMPTY", "1"},
    };
    // One variable for each starting state: unset, set to another value, set but empty. Empty
    // counts as the user's own choice.
    unsetenv("TAVRIN_TEST_CHOICE_OPEN");         // NOLINT(concurrency-mt-unsafe)
    setenv("TAVRIN_TEST_CHOICE_USERS", "0", 1);  // NOLINT(concurrency-mt-unsafe)
    setenv("TAVRIN_TEST_CHOICE_EMPTY", "", 1);   // NOLINT(concurrency-mt-unsafe)
    {
        const ScopedToolkitChoices scoped(choices);
        EXPECT_EQ(env("TAVRIN_TEST_CHOICE_OPEN"), "1");
        EXPECT_EQ(env("TAVRIN_TEST_CHOICE_USERS"), "0");
        EXPECT_EQ(env("TAVRIN_TEST_CHOICE_EMPTY"), "");
    }
    // The variable must be gone again, not merely empty.
    EXPECT_EQ(env("TAVRIN_TEST_CHOICE_OPEN"), std::nullopt);
    EXPECT_EQ(env("TAVRIN_TEST_CHOICE_USERS"), "0");
    EXPECT_EQ(env("TAVRIN_TEST_CHOICE_EMPTY"), "");
}

}  // namespace
}  // namespace tavrin::app
