// The rest of the machine as the simulated driver plays it beyond signals: programs using a
// channel by name (its device's users, players first) and the output devices to listen on.
#include <gtest/gtest.h>

#include "sim_support.h"

namespace tavrin::sim::testing {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;

// Plays the other programs and the output devices of a machine against the simulated driver and
// checks how they appear as properties. Programs are started and stopped by name on a channel, and
// its device then lists them as one flat array of name, process id and direction, three entries
// per program. Outputs are listed in a similar way by the plug-in, as pairs of name and
// description. The tables of steps run on a single driver, so every step starts from what the
// previous one left and their order matters.
hal::Number pid(std::int32_t value) {
    return hal::Number{value};
}

// Returns the value without its status, so a failed get shows up as a mismatch with the expected
// list.
hal::Value usersOf(SimulatedDriver& d, int channel) {
    return get(d, device(channel), sel::kUsers).value;
}

// The comparison covers the type as well as the number: the property has to hold an unsigned
// 32-bit 1.
bool inUse(SimulatedDriver& d, int channel) {
    return get(d, device(channel), sel::kRunningSomewhere).value == hal::Value(std::uint32_t{1});
}

TEST(SimPrograms, NamedProgramsAreTheDevicesUsersPlayersFirst) {
    const Program browser{"Browser", 4242, true};
    // A program without a process id is legal; the list of users shows it as 0.
    const Program recorder{"Recorder", std::nullopt, false};
    const Program call{"Call", 77, true};
    struct Step {
        const char* what;
        std::function<hal::Status(SimulatedDriver&, int)> act;
        hal::Array users;
        bool inUse;
    };
    // Players go before recorders, and within each group the order of starting holds. The recorder
    // starts first, yet moves behind Browser, and Call then goes in between. The lambdas refer to
    // the three programs above by reference, so these must stay alive as long as the table.
    const std::vector<Step> steps{
        {"a recorder starts",
         [&](auto& d, int n) { return d.startProgram(n, recorder); },
         {"Recorder", pid(0), "records"},
         true},
        {"a player comes after it and is listed before it",
         [&](auto& d, int n) { return d.startProgram(n, browser); },
         {"Browser", pid(4242), "plays", "Recorder", pid(0), "records"},
         true},
        {"the same program again changes nothing",
         [&](auto& d, int n) { return d.startProgram(n, browser); },
         {"Browser", pid(4242), "plays", "Recorder", pid(0), "records"},
         true},
        {"a second player follows the first",
         [&](auto& d, int n) { return d.startProgram(n, call); },
         {"Browser", pid(4242), "plays", "Call", pid(77), "plays", "Recorder", pid(0), "records"},
         true},
        {"one stops by its name",
         [&](auto& d, int n) { return d.stopProgram(n, "Browser"); },
         {"Call", pid(77), "plays", "Recorder", pid(0), "records"},
         true},
        {"a name nobody uses stops nothing",
         [&](auto& d, int n) { return d.stopProgram(n, "Nobody"); },
         {"Call", pid(77), "plays", "Recorder", pid(0), "records"},
         true},
        {"a program nobody names keeps the channel in use, listed by no one",
         [&](auto& d, int n) {
             // Putting the channel in use without a name adds an anonymous program. It keeps the
             // channel running but never shows in the list, so after Call stops only Recorder
             // remains visible.
             const hal::Status s = d.setInUse(n, true);
             return s != st::kOk ? s : d.stopProgram(n, "Call");
         },
         {"Recorder", pid(0), "records"},
         true},
        {"the last named one stops and the unnamed one stays",
         [&](auto& d, int n) { return d.stopProgram(n, "Recorder"); },
         {},
         true},
        {"stopping the channel ends every program",
         [&](auto& d, int n) {
             // Call is started again so that a named program runs next to the anonymous one;
             // taking the channel out of use must end both.
             const hal::Status s = d.startProgram(n, call);
             return s != st::kOk ? s : d.setInUse(n, false);
         },
         {},
         false},
    };
    // The first and the last channel get the same steps, each on a fresh driver, to catch a slip
    // at either end of the range.
    for (const int channel : {1, 16}) {
        SimulatedDriver d;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::to_string(channel) + ": " + step.what);
            EXPECT_EQ(step.act(d, channel), st::kOk);
            EXPECT_EQ(usersOf(d, channel), hal::Value(step.users));
            EXPECT_EQ(inUse(d, channel), step.inUse);
            // For channel 1 this looks at 16 and the other way round, so a program booked on the
            // wrong channel is noticed.
            EXPECT_EQ(usersOf(d, channel == 1 ? 16 : 1), hal::Value(hal::Array{}))
                << "the other channel has nobody";
        }
    }
    SimulatedDriver d;
    ASSERT_EQ(d.startProgram(3, browser), st::kOk);
    ASSERT_EQ(d.startProgram(3, recorder), st::kOk);
    // This view shows an unknown process id as null, where the device's user list has 0, and gives
    // the channel number along with its programs.
    EXPECT_EQ(d.who(3), nlohmann::json::parse(R"([{"channel": 3, "programs": [
        {"name": "Browser", "pid": 4242, "direction": "plays"},
        {"name": "Recorder", "pid": null, "direction": "records"}]}])"));
}

TEST(SimPrograms, RefuseBadProgramsAndDevicesNobodyCanOpen) {
    SimulatedDriver d;
    // Hides channel 2, which the table below needs; channel 1 stays visible so that its cases fail
    // for the program alone.
    ASSERT_EQ(set(d, kPlugIn, sel::kVisible, numbers<std::int32_t>({1, 0})), 0);
    struct Case {
        const char* what;
        int channel;
        Program program;
        hal::Status expected;
    };
    // A channel that cannot be opened answers kIllegalOperation, a program that is not well formed
    // kUnsupportedFormat. An id has to be above 0 when given, so 0 is refused here even though it
    // stands for "unknown" in the list of users.
    const std::vector<Case> cases{
        {"channel 0", 0, {"Browser", 1, true}, st::kIllegalOperation},
        {"channel 17", 17, {"Browser", 1, true}, st::kIllegalOperation},
        {"a hidden channel", 2, {"Browser", 1, true}, st::kIllegalOperation},
        {"no name", 1, {"", 1, true}, st::kUnsupportedFormat},
        {"a control character", 1, {"Bro\nwser", 1, true}, st::kUnsupportedFormat},
        {"not UTF-8", 1, {"\xff\xfe", 1, true}, st::kUnsupportedFormat},
        {"process 0", 1, {"Browser", 0, true}, st::kUnsupportedFormat},
        {"a negative process", 1, {"Browser", -5, false}, st::kUnsupportedFormat},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.startProgram(c.channel, c.program), c.expected) << c.what;
    }
    // Stopping checks the channel too, although stopping an unknown name on a valid channel is no
    // error.
    EXPECT_EQ(d.stopProgram(17, "Browser"), st::kIllegalOperation);
    d.setInstalled(false);
    EXPECT_EQ(d.startProgram(1, {"Browser", 1, true}), st::kIllegalOperation) << "no driver";
    d.setInstalled(true);
    // None of the refused starts may leave a channel in use; the driver is installed again before
    // this is checked.
    for (int n = 1; n <= 16; ++n) {
        EXPECT_FALSE(d.isInUse(n)) << n;
    }
}

// The list is flat: entries 0 and 1 are the first output's name and description, 2 and 3 the
// second's.
std::vector<std::string> choicesOf(SimulatedDriver& d) {
    return stringsOf(d, kPlugIn, sel::kOutputChoices);
}

TEST(SimOutputs, InventedOnesComeAndGoAndNoneIsAChannels) {
    SimulatedDriver d;
    // These two outputs are there from the start, without having been added.
    const std::vector<std::string> invented{"speakers", "Built-in speakers", "headphones",
                                            "USB headphones"};
    EXPECT_EQ(choicesOf(d), invented);
    struct Step {
        const char* what;
        std::function<hal::Status(SimulatedDriver&)> act;
        hal::Status expected;
        std::vector<std::string> choices;
    };
    const std::vector<Step> steps{
        {"one comes",
         [](auto& o) {
             return o.addOutput({"hdmi", "Television"});
         },
         st::kOk,
         {"speakers", "Built-in speakers", "headphones", "USB headphones", "hdmi", "Television"}},
        {"one there takes a new description",
         [](auto& o) {
             // Adding a name that is already listed replaces its description and keeps its place,
             // so "headphones" stays in front of "hdmi".
             return o.addOutput({"headphones", "Studio headphones"});
         },
         st::kOk,
         {"speakers", "Built-in speakers", "headphones", "Studio headphones", "hdmi",
          "Television"}},
        {"one goes",
         [](auto& o) { return o.removeOutput("headphones"); },
         st::kOk,
         {"speakers", "Built-in speakers", "hdmi", "Television"}},
        {"one not there goes",
         [](auto& o) { return o.removeOutput("headphones"); },
         st::kOk,
         {"speakers", "Built-in speakers", "hdmi", "Television"}},
        {"a channel's own device",
         [](auto& o) {
             // The same names that are refused as a listening choice are refused as an output, so
             // a channel's own device cannot get into the list.
             return o.addOutput({"tavrin_16", "Loop"});
         },
         st::kUnsupportedFormat,
         {"speakers", "Built-in speakers", "hdmi", "Television"}},
        {"a channel's source",
         [](auto& o) {
             return o.addOutput({"tavrin_1.source", "Loop"});
         },
         st::kUnsupportedFormat,
         {"speakers", "Built-in speakers", "hdmi", "Television"}},
        {"no name",
         [](auto& o) {
             return o.addOutput({"", "Nameless"});
         },
         st::kUnsupportedFormat,
         {"speakers", "Built-in speakers", "hdmi", "Television"}},
        {"no description",
         [](auto& o) {
             // Name and description are both required, and both must be free of control
             // characters.
             return o.addOutput({"usb", ""});
         },
         st::kUnsupportedFormat,
         {"speakers", "Built-in speakers", "hdmi", "Television"}},
        {"a control character",
         [](auto& o) {
             return o.addOutput({"usb", "U\tSB"});
         },
         st::kUnsupportedFormat,
         {"speakers", "Built-in speakers", "hdmi", "Television"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.act(d), step.expected);
        // The list is compared after refused steps as well, so an output that was rejected but
        // still added would show.
        EXPECT_EQ(choicesOf(d), step.choices);
    }

    // Listening on an output that went away stays chosen, as a saved choice would.
    std::vector<std::string> chosen(16);
    chosen[15] = "hdmi";
    // The choice is made while "hdmi" is still listed, so what follows tests the removal and not
    // the set.
    ASSERT_EQ(set(d, kPlugIn, sel::kListenOutputs, strings(chosen)), 0);
    ASSERT_EQ(d.removeOutput("hdmi"), st::kOk);
    EXPECT_EQ(d.channel(16).listen.output, "hdmi");
}

}  // namespace
}  // namespace tavrin::sim::testing
