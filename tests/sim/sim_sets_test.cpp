// Writes to the per-channel arrays and to a device's rate: what is taken, what is refused, and
// that a refused write changes nothing.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace tavrin::sim::testing {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;

// Shared by the rate and array tables below. Both values are doubles, so they reach the driver as
// numbers of a valid type and are refused for their value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SimVisibility, ChannelInUseStaysVisibleAndHiddenOnesLoseTheirDevice) {
    SimulatedDriver d;
    ASSERT_EQ(d.setInUse(2, true), 0);

    // Asks to hide all sixteen. The write succeeds as a whole even though channel 2 cannot follow
    // it.
    EXPECT_EQ(set(d, kPlugIn, sel::kVisible, filled(std::int32_t{0})), 0);

    std::vector<double> expected(16, 0.0);
    // Index 1 is channel 2, the one in use.
    expected[1] = 1.0;
    EXPECT_EQ(numbersOf(get(d, kPlugIn, sel::kVisible).value), expected);
    EXPECT_EQ(get(d, kSystem, sel::kDeviceForUid, std::string("Tavrin_2")).value,
              hal::Value(device(2)));
    // A hidden channel's UID is answered like an unknown one: status 0 and object 0.
    EXPECT_EQ(get(d, kSystem, sel::kDeviceForUid, std::string("Tavrin_1")).value,
              hal::Value(std::uint32_t{0}));
    // The old object ID stops answering too, so a caller that kept it gets kBadObject and not
    // stale values.
    EXPECT_EQ(get(d, device(1), sel::kRunningSomewhere).status, st::kBadObject);
    EXPECT_EQ(get(d, device(16), sel::kNominalSampleRate).status, st::kBadObject);
    EXPECT_EQ(d.setInUse(1, true), st::kIllegalOperation) << "no device for a program to use";

    // Shown again: the same device comes back.
    EXPECT_EQ(set(d, kPlugIn, sel::kVisible, numbers<std::int32_t>({1})), 0);
    EXPECT_EQ(get(d, kSystem, sel::kDeviceForUid, std::string("Tavrin_1")).value,
              hal::Value(device(1)));
    EXPECT_EQ(get(d, device(1), sel::kRunningSomewhere).status, 0);
    // The one-entry write above reached channel 1 only; channel 3 is still hidden and has no
    // device.
    EXPECT_EQ(get(d, device(3), sel::kRunningSomewhere).status, st::kBadObject);
}

TEST(SimRate, OnlyTheFourRatesAreTakenAsFloat64) {
    SimulatedDriver d;
    // Leaves the device at the last rate of the list, which the refusals below expect to be 96000.
    for (double hz : driver::kSampleRates) {
        SCOPED_TRACE(hz);
        EXPECT_EQ(set(d, device(4), sel::kNominalSampleRate, hz), 0);
        EXPECT_EQ(get(d, device(4), sel::kNominalSampleRate).value, hal::Value(hz));
    }
    // The first rows have the right type and a wrong value, the last ones the right value and a
    // wrong type. 48000.001 shows that nothing is rounded to a near rate, and 32000 is refused
    // here although setDeviceRate takes it.
    const std::vector<std::pair<const char*, hal::Value>> refused{
        {"32000", 32000.0},
        {"zero", 0.0},
        {"negative", -48000.0},
        {"almost 48000", 48000.001},
        {"NaN", kNaN},
        {"infinity", kInf},
        {"48000 as a UInt32", std::uint32_t{48000}},
        {"48000 as a typed number", hal::Number{48000.0}},
        {"48000 as a string", std::string("48000")},
        {"48000 in an array", numbers<double>({48000.0})},
    };
    for (const auto& [what, value] : refused) {
        SCOPED_TRACE(what);
        EXPECT_EQ(set(d, device(4), sel::kNominalSampleRate, value), st::kUnsupportedFormat);
        // Still the rate from the loop above, so a refused write neither changes it nor puts back
        // the 48000 default.
        EXPECT_EQ(d.channel(4).rate, 96000.0);
    }
    EXPECT_EQ(d.channel(5).rate, 48000.0) << "a device's rate is its own";
}

// Starting from gains of -3 dB everywhere, a gain write leaves these gains.
struct GainCase {
    const char* what;
    hal::Value value;
    hal::Status status;
    std::vector<double> gains;  // empty: all unchanged
};

TEST(SimArraySet, GainWritesApplyUpToSixteenEntriesOrNothing) {
    // Three entries are written and the other thirteen channels keep their -3, so a short array is
    // no reset of the rest.
    std::vector<double> shortResult(16, -3.0);
    shortResult[0] = -10.0;
    shortResult[1] = -6.0;
    shortResult[2] = 6.5;
    std::vector<double> byIndex(16);
    hal::Array longArray;
    for (int k = 0; k < 10000; ++k) {
        // The entries run 0, -1, -2 and on to -9999. Only the first sixteen count, so channel 16
        // ends at -15, and none of those sixteen comes near the fader's bottom at -100.
        longArray.emplace_back(hal::Number{static_cast<float>(-k)});
        if (k < 16) {
            byIndex[static_cast<std::size_t>(k)] = -k;
        }
    }
    // Builds sixteen good gains of -1 with one entry replaced. If a write were applied entry by
    // entry up to the bad one, the channels before it would show -1 instead of -3.
    auto withEntry = [](std::size_t at, hal::Entry entry) {
        hal::Array a = filled(-1.0F);
        a[at] = std::move(entry);
        return a;
    };
    // Seventeen entries with the bad one at index 16, the first place past the last channel.
    hal::Array badPastTheEnd = filled(-1.0F, 17);
    badPastTheEnd[16] = std::string("ignored");

    // An empty array succeeds and changes nothing, unlike a value that is no array. 1e39 is finite
    // as a double but lies beyond the largest float, about 3.4e38, so it is refused like an
    // infinity.
    const std::vector<GainCase> cases{
        {"short, mixed number types",
         hal::Array{hal::Number{-10.0}, hal::Number{std::int32_t{-6}}, hal::Number{6.5F}}, 0,
         shortResult},
        {"10,000 entries", longArray, 0, byIndex},
        {"entries past 16 are not looked at", badPastTheEnd, 0, std::vector<double>(16, -1.0)},
        {"empty", hal::Array{}, 0, {}},
        {"a string among numbers", withEntry(5, std::string("-6")), st::kUnsupportedFormat, {}},
        {"NaN", withEntry(15, hal::Number{kNaN}), st::kUnsupportedFormat, {}},
        {"+inf", withEntry(0, hal::Number{kInf}), st::kUnsupportedFormat, {}},
        {"-inf float",
         withEntry(7, hal::Number{-std::numeric_limits<float>::infinity()}),
         st::kUnsupportedFormat,
         {}},
        {"beyond a float", withEntry(3, hal::Number{1e39}), st::kUnsupportedFormat, {}},
        {"not an array", hal::Value(-6.0), st::kUnsupportedFormat, {}},
        {"a number object", hal::Value(hal::Number{-6.0F}), st::kUnsupportedFormat, {}},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedDriver d;
        // -3 is neither the default 0 nor the -1 that most rows write, so an unchanged gain can be
        // told from a reset one and from a partly applied write.
        ASSERT_EQ(set(d, kPlugIn, sel::kGains, filled(-3.0F)), 0);
        // Clears the mark left by the starting gains, so that unsaved() below speaks only for the
        // write under test.
        d.markSaved();
        EXPECT_EQ(set(d, kPlugIn, sel::kGains, c.value), c.status);
        const Answer now = get(d, kPlugIn, sel::kGains);
        EXPECT_EQ(numbersOf(now.value), c.gains.empty() ? std::vector<double>(16, -3.0) : c.gains);
        // Each row that lists gains ends up different from -3 somewhere, so a change is expected
        // exactly for those rows.
        EXPECT_EQ(d.unsaved(), !c.gains.empty());
        // Whatever was written, gains are answered as 16 float numbers.
        const auto& array = std::get<hal::Array>(now.value);
        // Fatal, because the loop below would pass without checking a thing on an empty array.
        ASSERT_EQ(array.size(), 16U);
        for (const hal::Entry& e : array) {
            // The first row writes a double, an int and a float; all of them must come back as
            // float.
            EXPECT_TRUE(std::holds_alternative<float>(std::get<hal::Number>(e).value));
        }
    }
}

// Sixteen names, empty but for the last one's (or the first one's).
std::vector<std::string> sixteenth(const std::string& name) {
    std::vector<std::string> names(16);
    // Index 15 is channel 16, so a bad name here comes after fifteen good ones that must not be
    // applied.
    names[15] = name;
    return names;
}
std::vector<std::string> firstNamed(const std::string& name) {
    std::vector<std::string> names(16);
    // A bad name here is met first. With a good name, the result is also what a fresh driver holds
    // after a one-entry write, and the last row uses it that way.
    names[0] = name;
    return names;
}

TEST(SimArraySet, FlagsAndNamesFollowTheSameRules) {
    struct Case {
        const char* what;
        std::uint32_t selector;
        hal::Value value;
        hal::Status status;
        hal::Value after;
    };
    const hal::Array defaultNames = strings(std::vector<std::string>(16));
    std::vector<std::string> named(16);
    named[0] = "Mic";
    named[1] = "Música";
    // What the mixed mutes must read back as. Anything but zero counts as muted and is answered as
    // 1: 0.5 is not cut down to 0, and -2 does not stay -2. The fourth entry, 0.0, stays 0.
    hal::Array mutedByValue = filled(std::int32_t{0});
    mutedByValue[0] = hal::Number{std::int32_t{1}};
    mutedByValue[1] = hal::Number{std::int32_t{1}};
    mutedByValue[2] = hal::Number{std::int32_t{1}};
    // In "visibility -inf" the first entry alone would hide channel 1; the bad second one keeps it
    // visible. The bytes ED A0 80 spell U+D800, a surrogate, which UTF-8 does not allow. C2 9F is
    // U+009F, the last C1 control, and C2 A0 is U+00A0, the first code point after it. The NUL row
    // gives its length, 5, since a bare literal would end at "ab".
    const std::vector<Case> cases{
        {"mutes by value of any type", sel::kMutes,
         hal::Array{hal::Number{1.0}, hal::Number{0.5F}, hal::Number{std::int32_t{-2}},
                    hal::Number{0.0}},
         0, mutedByValue},
        {"mute as a string", sel::kMutes, hal::Array{std::string("1")}, st::kUnsupportedFormat,
         filled(std::int32_t{0})},
        {"mute NaN", sel::kMutes, hal::Array{hal::Number{kNaN}}, st::kUnsupportedFormat,
         filled(std::int32_t{0})},
        {"visibility -inf", sel::kVisible, hal::Array{hal::Number{0.0}, hal::Number{-kInf}},
         st::kUnsupportedFormat, filled(std::int32_t{1})},
        {"visibility not an array", sel::kVisible, std::uint32_t{0}, st::kUnsupportedFormat,
         filled(std::int32_t{1})},
        {"names, short", sel::kNames, strings({"Mic", "Música"}), 0, strings(named)},
        {"a number among names", sel::kNames, hal::Array{std::string("a"), hal::Number{1.0F}},
         st::kUnsupportedFormat, defaultNames},
        {"a name that is not UTF-8", sel::kNames, strings({"ok", "\xC3("}), st::kUnsupportedFormat,
         defaultNames},
        {"a UTF-16 surrogate", sel::kNames, strings({"\xED\xA0\x80"}), st::kUnsupportedFormat,
         defaultNames},
        {"names not an array", sel::kNames, std::string("Mic"), st::kUnsupportedFormat,
         defaultNames},
        // Control characters never reach the desktop: channels 1 and 16, C0, DEL and C1.
        {"an escape sequence on channel 1", sel::kNames, strings(firstNamed("red\x1B[31m")),
         st::kUnsupportedFormat, defaultNames},
        {"an escape sequence on channel 16", sel::kNames, strings(sixteenth("red\x1B[31m")),
         st::kUnsupportedFormat, defaultNames},
        {"a newline on channel 1", sel::kNames, strings(firstNamed("two\nlines")),
         st::kUnsupportedFormat, defaultNames},
        {"a newline on channel 16", sel::kNames, strings(sixteenth("two\nlines")),
         st::kUnsupportedFormat, defaultNames},
        {"a NUL", sel::kNames, strings({std::string("ab\0cd", 5)}), st::kUnsupportedFormat,
         defaultNames},
        {"a tab", sel::kNames, strings({"a\tb"}), st::kUnsupportedFormat, defaultNames},
        {"DEL", sel::kNames, strings({"a\x7F"}), st::kUnsupportedFormat, defaultNames},
        {"C1's last, U+009F", sel::kNames, strings({"a\xC2\x9F"}), st::kUnsupportedFormat,
         defaultNames},
        {"U+00A0 and U+00E9 are no controls", sel::kNames, strings({"a\xC2\xA0\xC3\xA9 ~"}), 0,
         strings(firstNamed("a\xC2\xA0\xC3\xA9 ~"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each row, so a refused write has to leave the defaults listed as its result.
        SimulatedDriver d;
        EXPECT_EQ(set(d, kPlugIn, c.selector, c.value), c.status);
        // Read back through the same selector, so the check covers the type in which flags are
        // answered as well as their values.
        EXPECT_EQ(get(d, kPlugIn, c.selector).value, c.after);
    }
}

}  // namespace
}  // namespace tavrin::sim::testing
