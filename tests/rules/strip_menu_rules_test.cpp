// A strip's context menu as the driver's answers make it, in both languages, and the typed reads
// it is made from, against answers of every shape a driver could give.
#include "panel/strip_menu_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/texts.h"

namespace tavrin::panel {
namespace {

namespace text = ui::text;
using driver::ChannelUser;
using driver::OutputChoice;

// The four words go in by position, so their order here must stay that of MenuWords: default
// output, plays, records, not connected. The expected texts in the tests below are spelled out
// rather than built from these, so a swapped pair or a changed translation shows as a failure.
MenuWords words(bool spanish) {
    const auto pick = [spanish](const ui::Text& t) { return std::string(spanish ? t.es : t.en); };
    return {pick(text::kDefaultOutput), pick(text::kProgramPlays), pick(text::kProgramRecords),
            pick(text::kOutputNotConnected)};
}

TEST(StripMenuRules, ProgramsReadAsTheirNameAndDirectionOnceEach) {
    // Two Browsers with different process IDs become one line, because the ID is not part of what
    // is shown. The user without a name is dropped, Call stays twice because its directions
    // differ, and the percent sign must come through as plain text.
    const std::vector<ChannelUser> users{{"Browser", 4242, true}, {"Browser", 4243, true},
                                         {"", 9, true},           {"Call", 0, true},
                                         {"Call", 0, false},      {"50% Off", 1, false}};
    const struct {
        bool spanish;
        std::vector<std::string> texts;
    } cases[] = {
        {false,
         {"Browser \u2014 plays", "Call \u2014 plays", "Call \u2014 records",
          "50% Off \u2014 records"}},
        {true,
         {"Browser \u2014 reproduce", "Call \u2014 reproduce", "Call \u2014 graba",
          "50% Off \u2014 graba"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(programTexts(users, words(c.spanish)), c.texts) << c.spanish;
    }
    EXPECT_TRUE(programTexts({}, words(false)).empty());
}

TEST(StripMenuRules, OutputsListTheDefaultFirstThenByDescriptionTheChosenChecked) {
    // Deliberately out of order: Headphones must come before Speakers. The output with an empty
    // description is shown by its name, hdmi, and comes after Speakers, where a sort of the shown
    // texts that ignored case would put it first.
    const std::vector<OutputChoice> choices{
        {"speakers", "Speakers"}, {"headphones", "Headphones"}, {"hdmi", ""}};
    // Descriptions remembered by output name, needed only when the chosen output is not among the
    // choices. So usb appears in the one row that chooses it and in no other, and old, remembered
    // with an empty description, falls back to its name.
    const std::map<std::string, std::string> seen{{"usb", "USB headset"}, {"old", ""}};
    const struct {
        const char* what;
        bool spanish;
        // An empty string is an answer, the default output, while nullopt means the choice could
        // not be read. Without either the choice or the list, no items come back at all, not even
        // the default.
        std::optional<std::string> chosen;
        std::optional<std::vector<OutputChoice>> choices;
        std::vector<OutputItem> items;
    } cases[] = {
        {"the default chosen",
         false,
         "",
         choices,
         {{"", "Default output", true},
          {"headphones", "Headphones", false},
          {"speakers", "Speakers", false},
          {"hdmi", "hdmi", false}}},
        {"one of them chosen",
         true,
         "speakers",
         choices,
         {{"", "Salida predeterminada", false},
          {"headphones", "Headphones", false},
          {"speakers", "Speakers", true},
          {"hdmi", "hdmi", false}}},
        {"one that went, by what it was seen as",
         false,
         "usb",
         choices,
         {{"", "Default output", false},
          {"headphones", "Headphones", false},
          {"speakers", "Speakers", false},
          {"hdmi", "hdmi", false},
          {"usb", "USB headset (not connected)", true}}},
        {"one never seen, by its name",
         true,
         "dock",
         std::vector<OutputChoice>{},
         {{"", "Salida predeterminada", false}, {"dock", "dock (sin conexi\u00f3n)", true}}},
        {"one seen without a description",
         false,
         "old",
         std::vector<OutputChoice>{},
         {{"", "Default output", false}, {"old", "old (not connected)", true}}},
        {"no chosen output read", false, std::nullopt, choices, {}},
        {"no choices read", false, "speakers", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outputItems(c.chosen, c.choices, seen, words(c.spanish)), c.items) << c.what;
    }
}

TEST(StripMenuRules, EachPartNeedsWhatTheDriverGave) {
    const std::vector<ChannelUser> users{{"Browser", 1, true}};
    const std::vector<OutputChoice> choices{{"speakers", "Speakers"}};
    const std::vector<OutputItem> outputs{{"", "Default output", true},
                                          {"speakers", "Speakers", false}};
    const struct {
        const char* what;
        // In order: the listening flag, the chosen output, the choices and the users. A missing
        // fact empties its own part of the menu and leaves the others, and a flag of false stays
        // false, distinct from one that was not read.
        ChannelFacts facts;
        StripMenu menu;
    } cases[] = {
        {"everything", {true, "", choices, users}, {true, outputs, {"Browser \u2014 plays"}}},
        {"listening off, nobody using it",
         {false, "", choices, std::vector<ChannelUser>{}},
         {false, outputs, {}}},
        {"no flags",
         {std::nullopt, "", choices, users},
         {std::nullopt, outputs, {"Browser \u2014 plays"}}},
        {"no outputs",
         {true, std::nullopt, std::nullopt, users},
         {true, {}, {"Browser \u2014 plays"}}},
        {"no users", {true, "", choices, std::nullopt}, {true, outputs, {}}},
        {"an older driver", {}, {}},
    };
    for (const auto& c : cases) {
        const StripMenu menu = stripMenu(c.facts, {}, words(false));
        EXPECT_EQ(menu, c.menu) << c.what;
        EXPECT_EQ(menu.empty(), c.menu.empty()) << c.what;
    }
    // The loop compares empty() on menus that are already equal, so it would pass whatever empty()
    // returned. This line pins the result for a menu made from no facts.
    EXPECT_TRUE(stripMenu({}, {}, words(false)).empty());
}

// Answers the one property it is given, whatever is asked.
class OneAnswer final : public hal::PropertyCalls {
  public:
    OneAnswer(hal::Status status, hal::Value value) : status_(status), value_(std::move(value)) {}
    // The value is handed out even when the status is a failure, so a reader that looked only at
    // the value would be caught: an empty array means nobody with status 0, but no answer with
    // kUnknownProperty.
    hal::Status get(hal::ObjectId /*object*/, const hal::Address& /*address*/,
                    const std::optional<hal::Value>& /*qualifier*/, hal::Value& out) override {
        out = value_;
        return status_;
    }
    hal::Status set(hal::ObjectId /*object*/, const hal::Address& /*address*/,
                    const hal::Value& /*value*/) override {
        return hal::status::kOk;
    }

  private:
    hal::Status status_;
    hal::Value value_;
};

// Makes the number a 32-bit integer, so that the rows can set it against numbers held as a double,
// such as 1.5 or double{7}.
hal::Number i32(std::int32_t v) {
    return hal::Number{v};
}

// The answer is a flat array read three at a time: name, process ID, direction. A bad ID costs
// only the ID: 1.5, the string "7" and -3 all become 0, while a double that is whole, 7, is kept.
// A bad name or direction costs the whole triple, and reading goes on at the next one, so B with 2
// is still found after two bad triples.
TEST(ListeningReads, UsersAreWholeTriplesWithAKnownDirection) {
    const struct {
        const char* what;
        hal::Status status;
        hal::Value value;
        std::optional<std::vector<ChannelUser>> users;
    } cases[] = {
        {"players and recorders", 0,
         hal::Array{"Browser", i32(4242), "plays", "Recorder", i32(0), "records"},
         std::vector<ChannelUser>{{"Browser", 4242, true}, {"Recorder", 0, false}}},
        {"odd process IDs are unknown", 0,
         hal::Array{"A", hal::Number{1.5}, "plays", "B", "7", "plays", "C", i32(-3), "records", "D",
                    hal::Number{double{7}}, "plays"},
         std::vector<ChannelUser>{{"A", 0, true}, {"B", 0, true}, {"C", 0, false}, {"D", 7, true}}},
        {"an unknown direction or a name that is no string is left out", 0,
         hal::Array{"A", i32(1), "mixes", i32(5), i32(1), "plays", "B", i32(2), "records"},
         std::vector<ChannelUser>{{"B", 2, false}}},
        {"an incomplete triple at the end is left out", 0,
         hal::Array{"A", i32(1), "plays", "B", i32(2)}, std::vector<ChannelUser>{{"A", 1, true}}},
        {"nobody", 0, hal::Array{}, std::vector<ChannelUser>{}},
        {"no array", 0, std::string("Browser"), std::nullopt},
        {"an older driver", hal::status::kUnknownProperty, hal::Array{}, std::nullopt},
    };
    for (const auto& c : cases) {
        OneAnswer calls(c.status, c.value);
        EXPECT_EQ(driver::readUsers(calls, 16), c.users) << c.what;
    }
    OneAnswer calls(0, hal::Array{"A", i32(1), "plays"});
    EXPECT_EQ(driver::readUsers(calls, hal::kUnknownObject), std::nullopt) << "no device";
}

// The second row splits into a with a number, an empty name with Nameless, b with B, and a lone c.
// Only b survives, whereas usb in the first row shows that an empty description is allowed.
TEST(ListeningReads, ChoicesArePairsOfStringsWithANameAndOutputsAreStrings) {
    const struct {
        const char* what;
        hal::Value value;
        std::optional<std::vector<OutputChoice>> choices;
    } cases[] = {
        {"pairs", hal::Array{"speakers", "Speakers", "usb", ""},
         std::vector<OutputChoice>{{"speakers", "Speakers"}, {"usb", ""}}},
        {"a pair with a number or no name, and half a pair, left out",
         hal::Array{"a", i32(1), "", "Nameless", "b", "B", "c"},
         std::vector<OutputChoice>{{"b", "B"}}},
        {"no array", i32(2), std::nullopt},
    };
    for (const auto& c : cases) {
        OneAnswer calls(0, c.value);
        EXPECT_EQ(driver::readOutputChoices(calls, 2), c.choices) << c.what;
    }
    // Each position is one channel's output. The empty string is kept as an answer, and entries
    // that are no string or lie beyond the array are nullopt one by one, without spoiling their
    // neighbours.
    OneAnswer outputs(0, hal::Array{"", "usb", i32(3)});
    const auto read = driver::tryReadListenOutputs(outputs, 2);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)[0], std::optional<std::string>(""));
    EXPECT_EQ((*read)[1], std::optional<std::string>("usb"));
    EXPECT_EQ((*read)[2], std::nullopt) << "a number is no output";
    EXPECT_EQ((*read)[15], std::nullopt) << "past the end of a short array";
    // A refused read is nullopt as a whole, unlike a short array, which gives a result with unread
    // entries.
    OneAnswer refused(hal::status::kUnknownProperty, hal::Array{});
    EXPECT_EQ(driver::tryReadListenOutputs(refused, 2), std::nullopt);
}

}  // namespace
}  // namespace tavrin::panel
