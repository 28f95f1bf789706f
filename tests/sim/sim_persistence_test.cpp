// What survives a restart, how forgiving a restore is, and when there is something to save.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace tavrin::sim::testing {
namespace {

namespace sel = driver::selector;
using nlohmann::json;

// A driver with something in every persistent field, and some state that is not kept.
void customise(SimulatedDriver& d) {
    // Sets are positional and may be short: these name channels 1 to 3 and leave the rest alone.
    // The accented letter makes the name more than plain ASCII, so the round trip covers UTF-8.
    ASSERT_EQ(set(d, kPlugIn, sel::kNames, strings({"Voz", "", "Música 3"})), 0);
    ASSERT_EQ(set(d, kPlugIn, sel::kVisible, numbers<std::int32_t>({1, 0, 1, 0})), 0);
    // -6.3 has no exact float, while 12 and -100 are the two ends of the fader's range, so saving
    // must neither drift nor push a value past an end.
    ASSERT_EQ(set(d, kPlugIn, sel::kGains, numbers<float>({-6.3F, 12.0F, -100.0F})), 0);
    ASSERT_EQ(set(d, kPlugIn, sel::kMutes, numbers<std::int32_t>({0, 1, 1})), 0);
    ASSERT_EQ(set(d, device(1), sel::kNominalSampleRate, 96000.0), 0);
    // This rate has to come from the device side, because a set of the property refuses 32000.
    ASSERT_EQ(d.setDeviceRate(3, 32000.0), 0);
    // Arrays of full length are needed from here on, since channel 16 can only be reached through
    // the last position.
    std::vector<std::int32_t> listen(16, 0);
    listen[0] = listen[15] = 1;
    ASSERT_EQ(set(d, kPlugIn, sel::kListen, numbers<std::int32_t>(listen)), 0);
    std::vector<float> levels(16, 0.0F);
    levels[15] = -7.863F;
    ASSERT_EQ(set(d, kPlugIn, sel::kListenLevels, numbers<float>(levels)), 0);
    std::vector<std::string> outputs(16);
    outputs[15] = "headphones";
    ASSERT_EQ(set(d, kPlugIn, sel::kListenOutputs, strings(outputs)), 0);
    // Use and signal are the state that must not come back. Channel 1 can be put in use because it
    // was left visible above.
    ASSERT_EQ(d.setInUse(1, true), 0);
    ASSERT_EQ(d.setSignal(1, Signal{Signal::Kind::Demo, 0.0F}), 0);
}

TEST(SimPersistence, RoundTripKeepsSettingsButNotProgramsOrSignals) {
    SimulatedDriver before;
    customise(before);
    // The snapshot serves both as the input of the restores and as the result expected from them.
    const json saved = before.persistent();

    SimulatedDriver after;
    ASSERT_TRUE(after.restore(saved));
    // Nothing in the file had to be corrected, so the restored driver has nothing to save; a
    // restore that drops or adjusts a field does leave something.
    EXPECT_FALSE(after.unsaved()) << "holds exactly what the file says";
    EXPECT_EQ(after.persistent(), saved);
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        const Channel& a = after.channel(n);
        const Channel& b = before.channel(n);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.visible, b.visible);
        EXPECT_EQ(a.gainDb, b.gainDb);
        EXPECT_EQ(a.mute, b.mute);
        EXPECT_EQ(a.rate, b.rate);
        EXPECT_EQ(a.listen, b.listen);
        EXPECT_FALSE(after.isInUse(n));
        EXPECT_EQ(after.signal(n).kind, Signal::Kind::Off);
    }
    // And it survives text, as in the state file.
    SimulatedDriver reparsed;
    // Numbers go through decimal text here, so a gain such as -6.3 must be printed in a form that
    // reads back as the same value.
    ASSERT_TRUE(reparsed.restore(json::parse(saved.dump())));
    EXPECT_EQ(reparsed.persistent(), saved);
}

// The least a state needs is an object whose "channels" is an array. A bare array, an empty object
// and a "channels" of another type all fail, and isStateObject must agree with restore on each.
TEST(SimPersistence, RestoreRefusesWhatIsNotAStateObject) {
    for (const json& notState :
         {json(nullptr), json(3), json("channels"), json::array({json::object()}), json::object(),
          json{{"channels", json::object()}}, json{{"channels", "none"}}}) {
        SCOPED_TRACE(notState.dump());
        SimulatedDriver d;
        EXPECT_FALSE(d.restore(notState));
        EXPECT_FALSE(core::Driver::isStateObject(notState));
        // A refused restore leaves the driver just as a new one would be.
        EXPECT_EQ(d.persistent(), SimulatedDriver().persistent());
    }
}

TEST(SimPersistence, RestoreTakesTheValidFieldsAndIgnoresTheRest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Every field is judged alone. Channel 2 has wrong types throughout, even 0 for a flag;
    // channel 3 has NaN and a rate of 0; channel 4 has a gain beyond the largest float, about
    // 3.4e38; channel 5 is no object at all. Channel 6 loses its invalid UTF-8 name but keeps its
    // rate and its gain, which is held at -100.
    json channels = json::array({
        {{"name", "Uno"}, {"visible", false}, {"gain", -20}, {"mute", true}, {"rate", 88200}},
        {{"name", 5}, {"visible", 0}, {"gain", "-6"}, {"mute", "yes"}, {"rate", -1}},
        {{"gain", nan}, {"rate", 0}},
        {{"gain", 1e39}, {"rate", std::numeric_limits<double>::infinity()}},
        "not an object",
        {{"name", "\xC3("}, {"gain", -150.5}, {"rate", 32000.0}, {"extra", true}},
        {{"name", "red\x1B[31m"}},
        {{"name", "two\nlines"}},
    });
    // Index k holds channel k + 1, so index 8 is named "n9". The array ends up with 20 entries,
    // four more than there are channels, and the extra ones must be ignored.
    for (int k = 8; k < 20; ++k) {
        channels.push_back({{"name", "n" + std::to_string(k + 1)}});
    }
    SimulatedDriver d;
    ASSERT_EQ(d.setInUse(1, true), 0);  // a channel in use is not hidden, even by a restore
    // The version number does not decide whether a file is taken: 99 is restored like any other.
    ASSERT_TRUE(d.restore(json{{"version", 99}, {"channels", channels}}));
    EXPECT_TRUE(d.unsaved()) << "what it holds differs from the file";

    EXPECT_EQ(d.channel(1).name, "Uno");
    EXPECT_TRUE(d.channel(1).visible);
    // The file says -20 without a decimal point; an integer is as good as a fraction for a gain.
    EXPECT_EQ(d.channel(1).gainDb, -20.0F);
    EXPECT_TRUE(d.channel(1).mute);
    EXPECT_EQ(d.channel(1).rate, 88200.0);
    // None of these four entries has a usable field, so they must look like untouched channels.
    for (int n : {2, 3, 4, 5}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(d.channel(n).name, "");
        EXPECT_TRUE(d.channel(n).visible);
        EXPECT_EQ(d.channel(n).gainDb, 0.0F);
        EXPECT_FALSE(d.channel(n).mute);
        EXPECT_EQ(d.channel(n).rate, 48000.0);
    }
    EXPECT_EQ(d.channel(6).name, "");
    EXPECT_EQ(d.channel(6).gainDb, -100.0F) << "held at the fader's bottom";
    EXPECT_EQ(d.channel(6).rate, 32000.0);
    EXPECT_EQ(d.channel(7).name, "") << "a name with a control character, as a set refuses it";
    EXPECT_EQ(d.channel(8).name, "");
    EXPECT_EQ(d.channel(9).name, "n9");
    EXPECT_EQ(d.channel(16).name, "n16");
}

// What counts is whether kept state really differs, not whether a set was made: repeating a value,
// being refused or changing only programs, signals or installation leaves nothing to save.
TEST(SimPersistence, UnsavedFollowsChangesOfKeptStateOnly) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; one that
        // needed a capture would not convert.
        void (*act)(SimulatedDriver&);
        bool unsaved;
    };
    const std::vector<Case> cases{
        {"reads",
         [](SimulatedDriver& d) {
             get(d, kPlugIn, sel::kGains);
             get(d, kPlugIn, sel::kLevels);
             d.state();
         },
         false},
        {"same gains again", [](SimulatedDriver& d) { set(d, kPlugIn, sel::kGains, filled(0.0F)); },
         false},
        {"same rate again",
         [](SimulatedDriver& d) { set(d, device(2), sel::kNominalSampleRate, 48000.0); }, false},
        {"refused gains",
         [](SimulatedDriver& d) { set(d, kPlugIn, sel::kGains, hal::Array{std::string("x")}); },
         false},
        {"refused hide",
         [](SimulatedDriver& d) {
             // The use comes first, since it is what prevents the hide. Without it, channel 1
             // would be hidden and there would be something to save.
             d.setInUse(1, true);
             set(d, kPlugIn, sel::kVisible, numbers<std::int32_t>({0}));
         },
         false},
        {"programs and signals",
         [](SimulatedDriver& d) {
             d.setInUse(2, true);
             d.setSignal(2, Signal{Signal::Kind::Level, 1.0F});
             d.setInstalled(false);
         },
         false},
        {"a name", [](SimulatedDriver& d) { set(d, kPlugIn, sel::kNames, strings({"a"})); }, true},
        {"a hide",
         [](SimulatedDriver& d) {
             set(d, kPlugIn, sel::kVisible, numbers<std::int32_t>({1, 0}));
         },
         true},
        {"a gain", [](SimulatedDriver& d) { set(d, kPlugIn, sel::kGains, numbers<float>({-1})); },
         true},
        {"a mute", [](SimulatedDriver& d) { set(d, kPlugIn, sel::kMutes, numbers<double>({1})); },
         true},
        {"a rate", [](SimulatedDriver& d) { set(d, device(1), sel::kNominalSampleRate, 96000.0); },
         true},
        {"a rate from the device side", [](SimulatedDriver& d) { d.setDeviceRate(16, 32000.0); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedDriver d;
        EXPECT_FALSE(d.unsaved());
        c.act(d);
        EXPECT_EQ(d.unsaved(), c.unsaved);
        // Marking as saved must clear the flag in the cases that set it and do no harm in the
        // others.
        d.markSaved();
        EXPECT_FALSE(d.unsaved());
    }
}

}  // namespace
}  // namespace tavrin::sim::testing
