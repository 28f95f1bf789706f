// Listening as the audio objects carry it: what sets of the three per-channel properties take,
// what they refuse whole, and what a state file gives back.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace tavrin::sim::testing {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;
using core::Listening;
using nlohmann::json;

// Checks the three listening properties, on or off, level and output, each set as an array whose
// position k belongs to channel k + 1. Sets go through the plug-in object, and the results are
// read back there or from the channel itself. Levels out of range are held at the nearest end,
// while an entry that makes no sense refuses the entire array. A restore is more lenient: it
// judges field by field and keeps what is usable.
std::vector<std::string> outputsOf(SimulatedDriver& d) {
    return stringsOf(d, kPlugIn, sel::kListenOutputs);
}

TEST(SimListening, LevelsFollowTheFadersRangeAndNonFiniteSpoilsTheSet) {
    SimulatedDriver d;
    // The range is -100 to 12, so -250 becomes -100 and 40 becomes 12. The value -7.863 comes back
    // rounded to float, and the ten channels not mentioned stay at 0.
    ASSERT_EQ(set(d, kPlugIn, sel::kListenLevels,
                  numbers<double>({-6.0, -250.0, 40.0, -100.0, 12.0, -7.863})),
              0);
    EXPECT_EQ(numbersOf(get(d, kPlugIn, sel::kListenLevels).value),
              (std::vector<double>{-6.0, -100.0, 12.0, -100.0, 12.0, static_cast<float>(-7.863), 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // 1e300 is finite as a double but far beyond the largest float, about 3.4e38, so it counts as
    // non-finite here rather than being held at 12.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(bad);
        std::vector<double> levels(16, -3.0);
        // The bad entry comes last, after fifteen good ones. A set that applied entries as it
        // checked them would already have moved channel 1 to -3.
        levels[15] = bad;
        EXPECT_EQ(set(d, kPlugIn, sel::kListenLevels, numbers<double>(levels)),
                  st::kUnsupportedFormat);
        EXPECT_EQ(d.channel(1).listen.levelDb, -6.0F) << "nothing of a refused set is kept";
    }
}

TEST(SimListening, OutputsAreTheDefaultOrADeviceThatIsNoChannelsOwn) {
    struct Case {
        std::string name;
        bool taken;
    };
    // A channel's own device is exactly "tavrin_" with a number from 1 to 16, alone or followed by
    // ".source". Case, a leading zero, the numbers 0 and 17 and the ".monitor" ending all make it
    // another device. Control characters, invalid UTF-8 and overlong names are refused as well.
    const std::vector<Case> cases{
        {"", true},
        {"alsa_output.usb-headset.analog-stereo", true},
        {"tavrin_17", true},
        {"tavrin_0", true},
        {"tavrin_01", true},
        {"tavrin_1.monitor", true},
        {"Tavrin_3", true},
        {"tavrin_1", false},
        {"tavrin_16", false},
        {"tavrin_16.source", false},
        {"speakers\n", false},
        {"\xff\xfe", false},
        {std::string(2000, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        SimulatedDriver d;
        std::vector<std::string> outputs(16, "headphones");
        outputs[15] = c.name;
        EXPECT_EQ(set(d, kPlugIn, sel::kListenOutputs, strings(outputs)),
                  c.taken ? 0 : st::kUnsupportedFormat);
        // After a refusal all sixteen are still empty, including the fifteen whose entry was a
        // valid name.
        EXPECT_EQ(outputsOf(d), c.taken ? outputs : std::vector<std::string>(16, std::string{}));
    }
}

TEST(SimListening, OnAndOffAreFlagsAndShortSetsLeaveTheRest) {
    SimulatedDriver d;
    ASSERT_EQ(set(d, kPlugIn, sel::kListen, filled(std::int32_t{1})), 0);
    // Only channels 1 and 2 are addressed: 0.0 turns the first off, 2.0 counts as on, and channel
    // 16 keeps its flag from the set before.
    ASSERT_EQ(set(d, kPlugIn, sel::kListen, numbers<float>({0.0F, 2.0F})), 0);
    EXPECT_FALSE(d.channel(1).listen.on);
    EXPECT_TRUE(d.channel(2).listen.on);
    EXPECT_TRUE(d.channel(16).listen.on);
    EXPECT_EQ(set(d, kPlugIn, sel::kListen, strings({"on"})), st::kUnsupportedFormat);
    EXPECT_TRUE(d.unsaved());
}

TEST(SimListening, AStateFileWithoutListeningRestoresItOffAndBadFieldsAreIgnored) {
    // The base file has no listening fields at all; the three updates below then add good and bad
    // ones to single channels.
    json file{{"version", 1}, {"channels", json::array()}};
    for (int n = 1; n <= 16; ++n) {
        file["channels"].push_back(
            {{"name", ""}, {"visible", true}, {"gain", 0.0}, {"mute", false}, {"rate", 48000.0}});
    }
    file["channels"][0].update({{"listen", true}, {"listenLevel", 50.0}, {"listenTo", "tavrin_2"}});
    // Each field has the wrong type, so each is ignored by itself and the channel keeps the
    // defaults.
    file["channels"][15].update({{"listen", "yes"}, {"listenLevel", "loud"}, {"listenTo", 7}});
    // The output "usb" is kept although no such device was added to this driver: a choice need not
    // be present to be restored.
    file["channels"][14].update({{"listen", true}, {"listenLevel", -12.5}, {"listenTo", "usb"}});

    SimulatedDriver d;
    ASSERT_TRUE(d.restore(file));
    EXPECT_EQ(d.channel(1).listen, (Listening{true, 12.0F, ""}))
        << "a level beyond the fader's top is held at it, a channel's own device is no output";
    EXPECT_EQ(d.channel(16).listen, Listening{});
    EXPECT_EQ(d.channel(15).listen, (Listening{true, -12.5F, "usb"}));
    EXPECT_TRUE(d.unsaved()) << "what the driver holds differs from the file";
}

}  // namespace
}  // namespace tavrin::sim::testing
