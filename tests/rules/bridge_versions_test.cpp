/*
 * Pins which version texts amendsAccessibilityBridgeOf() accepts: 6.4, alone or with one numeric
 * patch part.
 */
#include "panel/bridge_versions.h"

#include <gtest/gtest.h>

namespace tavrin::panel {
namespace {

TEST(BridgeVersions, OnlyTheQtTheAmendmentsWereTestedAgainst) {
    // Parts are compared as whole numbers, so "6.40.0" and "16.4.0" are refused although both
    // contain "6.4". A trailing dot, a fourth part, a sign or a leading blank also refuses the
    // text.
    const struct {
        const char* version;
        bool amended;
    } cases[] = {
        {"6.4.0", true},   {"6.4.2", true},    {"6.4.3", true},   {"6.4", true},
        {"6.3.2", false},  {"6.5.0", false},   {"6.5", false},    {"6.40.0", false},
        {"6.14.1", false}, {"5.15.8", false},  {"7.4.0", false},  {"16.4.0", false},
        {"", false},       {"6", false},       {"6.", false},     {"6.4.", false},
        {"6.4.2a", false}, {"6.4.2.1", false}, {" 6.4.2", false}, {"-6.4.2", false},
        {"6.-4.2", false}, {"v6.4.2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(amendsAccessibilityBridgeOf(c.version), c.amended) << '"' << c.version << '"';
    }
}

}  // namespace
}  // namespace tavrin::panel
