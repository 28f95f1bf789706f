// tavrin-driverctl's commands, their JSON output and exit codes, as one script against one
// server: each row runs after the rows before it.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "ctl.h"
#include "server_fixture.h"
#include "sim/simulated_driver.h"

namespace tavrin::testing {
namespace {

using nlohmann::json;

// One command line and what must come of it. Rows are filled by position, so the order of the
// fields matters: arguments, exit code, stdout, stderr.
struct Row {
    std::vector<std::string> args;
    // In the scripts below, 0 is success, 1 a request that ended in a failure status, 2 a command
    // line or value turned down as malformed, and 3 a hide the driver refused because the channel
    // is in use.
    int exitCode;
    // The whole of stdout as JSON (one value per line); empty: stdout is not checked.
    std::vector<json> out;
    // Must appear in stderr.
    std::string err;
};

// The nested braces give an object, not an array, because nlohmann::json reads a list of pairs
// that each start with a string as keys and values.
const json kOk = {{"ok", true}};

// Parses without exceptions: a line that is not JSON becomes a discarded value, which differs from
// every expected one, so the row fails instead of throwing. The newline that ends the last line
// adds no entry, but a blank line in between would.
std::vector<json> jsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line, nullptr, false));
    }
    return lines;
}

// `head`, then `fill` up to 16 entries.
json padded(json head, const json& fill) {
    // There is one entry per channel, so padded({1, 1, 0}, 1) is 1, 1, 0 and then thirteen 1s. A
    // head of 16 or more entries comes back unchanged.
    while (head.size() < 16) {
        head.push_back(fill);
    }
    return head;
}

// Turns a table of rows into calls of driver.ctl. The driver keeps its state from one row to the
// next, so a row's expectation can rest on the writes and simulated uses before it.
class CtlTest : public ServerTest {
  protected:
    // Runs each row after the rows before it, against the one server.
    void play(const std::vector<Row>& script) {
        for (const Row& row : script) {
            std::string joined;
            for (const auto& a : row.args) {
                joined += a + " ";
            }
            // Every row is checked by the same few lines, so a failure's line number does not tell
            // which row it was; the trace adds the command to each message until the end of this
            // iteration.
            SCOPED_TRACE(joined);
            std::string out;
            std::string err;
            // EXPECT, not ASSERT: the script goes on after a failed row. Later rows may then fail
            // only because they build on it, so read the first failure first.
            EXPECT_EQ(driver.ctl(row.args, &out, &err), row.exitCode) << err;
            if (!row.out.empty()) {
                EXPECT_EQ(jsonLines(out), row.out) << out;
            }
            // Whoever parses stdout must find nothing there after a failure. This holds for every
            // nonzero code, so a failing row can leave its stdout empty in the table and still
            // have it checked.
            if (row.exitCode != 0) {
                EXPECT_TRUE(out.empty()) << out;
            }
            // An empty string is found at position 0 of any text, so a row with "" accepts
            // whatever stderr holds, a warning included.
            EXPECT_NE(err.find(row.err), std::string::npos) << err;
        }
    }
};

TEST_F(CtlTest, EveryCommandAsAScript) {
    // Messages give a status as a decimal number and then as its four characters, read as one
    // big-endian integer: '!dat' is 0x21646174, which is 560226676. This one is taken from the
    // constant and joined into the expected text of the --socket row.
    const std::string stop = std::to_string(hal::status::kNotRunning);
    // Order carries meaning here. Channel 16 must be in use before its hide is refused, and the
    // plain `use 16 off` must come after the named one to show that it ends the Recorder still
    // listed. Neighbouring rows also mark borders: a bare 16 is an object number and means the
    // same device as device:1; `[1.5]` is stopped by the command line with 2, while a typed NaN
    // reaches the driver and fails with 1; 32000 is refused as a set, yet `rate` puts a device
    // there.
    const std::vector<Row> script = {
        // Property calls.
        {{"get", "system", "bidp", "com.korvane.tavrin.driver"}, 0, {core::kPlugInObject}, ""},
        {{"get", "system", "bidp", "com.other"}, 0, {0}, ""},
        {{"get", "system", "uidd", "Tavrin_16"}, 0, {core::kFirstDevice + 15}, ""},
        {{"get", "device:1", "gone"}, 0, {0}, ""},
        {{"--typed", "get", "device:1", "gone"}, 0, {{{"u32", 0}}}, ""},
        {{"get", "device:1", "nsrt"}, 0, {48000.0}, ""},
        {{"--typed", "get", "16", "nsrt"}, 0, {{{"f64", 48000.0}}}, ""},
        {{"set", "device:1", "nsrt", "96000"}, 0, {kOk}, ""},
        {{"get", "device:1", "nsrt"}, 0, {96000.0}, ""},
        {{"set", "device:1", "nsrt", "32000"}, 1, {}, "560226676 '!dat'"},
        {{"set", "plugin", "mxgn", "[-6.3, 0, 12]"}, 0, {kOk}, ""},
        {{"get", "plugin", "mxgn"}, 0, {padded({-6.3, 0.0, 12.0}, 0.0)}, ""},
        {{"set", "plugin", "mxmu", "[1, true, 0]"}, 0, {kOk}, ""},
        {{"set", "plugin", "mxnm", R"(["Voz", "M\u00fasica"])"}, 0, {kOk}, ""},
        {{"get", "plugin", "mxnm"}, 0, {padded({"Voz", "M\u00fasica"}, "")}, ""},
        {{"get", "plugin", "mxmu"}, 0, {padded({1, 1, 0}, 0)}, ""},
        {{"set", "plugin", "mxon", "[1.5]"}, 2, {}, "not a 32-bit integer"},
        // What the driver kept, when it applied less than was written: a gain held within the
        // fader's range is reported beside success; a hide refused for a channel in use fails,
        // on channel 16 as on channel 1.
        {{"set", "plugin", "mxgn", "[30, 0, -6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -200]"},
         0,
         {{{"ok", true},
           {"kept", {{{"channel", 1}, {"value", 12.0}}, {{"channel", 16}, {"value", -100.0}}}}}},
         "the driver kept channel 1 at 12.0, channel 16 at -100.0"},
        {{"set", "plugin", "mxgn", "[12, 0, -6]"}, 0, {kOk}, ""},
        {{"set", "plugin", "mxmu", "[2, 0, 1]"}, 0, {kOk}, ""},
        {{"use", "16", "on"}, 0, {kOk}, ""},
        {{"set", "plugin", "mxon", "[1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0]"},
         3,
         {},
         "set mxon refused: channel 16 stays visible (a channel in use cannot be hidden)"},
        {{"get", "plugin", "mxon"}, 0, {padded({1, 1, 0}, 1)}, ""},
        {{"use", "1", "on"}, 0, {kOk}, ""},
        {{"set", "plugin", "mxon", "[0, 1, 1]"}, 3, {}, "refused: channel 1 stays visible"},
        {{"set", "plugin", "mxon", "[0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0]"},
         3,
         {},
         "refused: channel 1, channel 16 stay visible"},
        {{"use", "1", "off"}, 0, {kOk}, ""},
        {{"use", "16", "off"}, 0, {kOk}, ""},
        {{"set", "plugin", "mxon", "[1, 1, 1]"}, 0, {kOk}, ""},
        {{"set", "plugin", "mxgn", "[1e39]"}, 2, {}, "range"},
        {{"set", "plugin", "mxgn", "[nan]"}, 2, {}, "not JSON"},
        {{"set", "plugin", "mxgn", R"([{"f32":"nan"}])"}, 1, {}, "'!dat'"},
        {{"get", "plugin", "abcd"}, 1, {}, "2003332927 'who?'"},
        {{"get", "plugin", "toolong"}, 2, {}, "four characters"},
        {{"get", "moon", "mxnm"}, 2, {}, "bad object"},
        {{"get", "999", "mxnm"}, 1, {}, "'!obj'"},
        // Simulation.
        {{"use", "1", "on"}, 0, {kOk}, ""},
        {{"get", "device:1", "gone"}, 0, {1}, ""},
        {{"use", "17", "on"}, 1, {}, "'nope'"},
        {{"use", "1", "maybe"}, 2, {}, "use N on|off"},
        // Programs by name, players first, and the outputs to listen on.
        {{"use", "16", "on", "--name", "Recorder", "--records"}, 0, {kOk}, ""},
        {{"use", "16", "on", "--name", "Browser", "--pid", "4242"}, 0, {kOk}, ""},
        {{"get", "device:16", "mxus"},
         0,
         {json::array({"Browser", 4242, "plays", "Recorder", 0, "records"})},
         ""},
        {{"use", "16", "off", "--name", "Browser"}, 0, {kOk}, ""},
        {{"get", "device:16", "mxus"}, 0, {json::array({"Recorder", 0, "records"})}, ""},
        {{"use", "16", "off"}, 0, {kOk}, ""},
        {{"get", "device:16", "gone"}, 0, {0}, ""},
        {{"get", "device:16", "mxus"}, 0, {json::array()}, ""},
        {{"use", "16", "on", "--name", ""}, 1, {}, "'!dat'"},
        {{"use", "16", "on", "--pid", "5"}, 2, {}, "use N on|off"},
        {{"use", "16", "off", "--name", "Browser", "--records"}, 2, {}, "use N off --name NAME"},
        {{"use", "16", "on", "--name", "Browser", "--pid", "0"}, 2, {}, "process ID"},
        {{"use", "16", "on", "--name"}, 2, {}, "use N on|off"},
        {{"output", "add", "hdmi", "Television"}, 0, {kOk}, ""},
        {{"get", "plugin", "mxlo"},
         0,
         {json::array({"speakers", "Built-in speakers", "headphones", "USB headphones", "hdmi",
                       "Television"})},
         ""},
        {{"output", "remove", "headphones"}, 0, {kOk}, ""},
        {{"get", "plugin", "mxlo"},
         0,
         {json::array({"speakers", "Built-in speakers", "hdmi", "Television"})},
         ""},
        {{"output", "add", "tavrin_3", "Loop"}, 1, {}, "'!dat'"},
        {{"output", "plug", "usb"}, 2, {}, "output add NAME DESCRIPTION"},
        {{"signal", "2", "0.25"}, 0, {kOk}, ""},
        {{"signal", "3", "demo"}, 0, {kOk}, ""},
        {{"signal", "3", "off"}, 0, {kOk}, ""},
        {{"signal", "2", "-1"}, 2, {}, "level"},
        {{"rate", "4", "32000"}, 0, {kOk}, ""},
        {{"get", "device:4", "nsrt"}, 0, {32000.0}, ""},
        {{"rate", "4", "fast"}, 2, {}, "rate N HZ"},
        {{"fail", "mxlv", "get", "!dat"}, 0, {kOk}, ""},
        {{"get", "plugin", "mxlv"}, 1, {}, "560226676 '!dat'"},
        {{"fail", "mxlv", "off"}, 0, {kOk}, ""},
        {{"fail", "mxgn", "set", "-50"}, 0, {kOk}, ""},
        {{"set", "plugin", "mxgn", "[0]"}, 1, {}, "status -50"},
        {{"fail", "mxgn", "off"}, 0, {kOk}, ""},
        {{"fail", "mxgn", "sometimes", "1"}, 2, {}, "fail SELECTOR"},
        {{"answer", "mxlv", R"([0.5, "x", {"i32": 7}, {"f64": "-inf"}])"}, 0, {kOk}, ""},
        {{"get", "plugin", "mxlv"}, 0, {json::array({0.5, "x", 7, "-inf"})}, ""},
        {{"--typed", "get", "plugin", "mxlv"},
         0,
         {json::array({{{"f32", 0.5}}, "x", {{"i32", 7}}, {{"f64", "-inf"}}})},
         ""},
        {{"answer", "mxlv", "off"}, 0, {kOk}, ""},
        {{"stall", "0"}, 0, {kOk}, ""},
        {{"stall", "soon"}, 2, {}, "stall MS"},
        {{"stall", "0", "every", "3"}, 0, {kOk}, ""},
        {{"stall", "10", "every", "0"}, 2, {}, "stall MS [every N]"},
        {{"stall", "10", "every"}, 2, {}, "stall MS [every N]"},
        {{"stall", "10", "often", "2"}, 2, {}, "stall MS [every N]"},
        {{"driver", "remove"}, 0, {kOk}, ""},
        {{"get", "system", "bidp", "com.korvane.tavrin.driver"}, 0, {0}, ""},
        {{"get", "plugin", "mxnm"}, 1, {}, "'!obj'"},
        {{"driver", "install"}, 0, {kOk}, ""},
        {{"driver", "reinstall"}, 2, {}, "driver install|remove"},
        // Command line.
        {{}, 2, {}, "no command"},
        {{"frobnicate"}, 2, {}, "unknown command"},
        {{"--bogus", "state"}, 2, {}, "unknown option"},
        {{"--socket", "/nonexistent/hal.sock", "state"},
         1,
         {},
         stop + " 'stop': no driver is serving on /nonexistent/hal.sock"},
        // What a failure means, in words beside the status.
        {{"get", "plugin", "abcd"}, 1, {}, "'who?': the object has no such property"},
        {{"get", "999", "mxnm"}, 1, {}, "'!obj': no such object"},
        {{"set", "plugin", "mxnm", R"(["red\u001b[31m"])"},
         1,
         {},
         "'!dat': the driver does not take this value"},
        {{"set", "plugin", "mxnm", "[\"" + std::string(100'000, 'n') + "\"]"},
         1,
         {},
         "'!siz': the value is too large to send: a request carries at most 64 KiB"},
    };
    // Rows that change how the driver answers are undone further down: `fail` and `answer` by
    // their `off`, `driver remove` by `driver install`. A row added inside such a pair meets the
    // altered driver.
    play(script);
}

TEST_F(CtlTest, ListenReadsAndWritesOneChannelsListening) {
    // What an untouched channel reports. "default" is the command's word for an empty device name:
    // the mxlt property holds "" for such a channel.
    const json off3 = {{"channel", 3}, {"on", false}, {"level", 0.0}, {"to", "default"}};
    // An option left out keeps its value, so channel 3 still has level -12.5 after `off --to
    // default`. A refused device stops the whole command: mxls still shows channel 16 off although
    // that row also said `on`. The failure set on mxll is not lifted, so a row that reads
    // listening again has to go before it.
    play({
        {{"listen", "3"}, 0, {off3}, ""},
        {{"listen", "3", "on", "--to", "headset", "--level", "-12.5"},
         0,
         {{{"channel", 3}, {"on", true}, {"level", -12.5}, {"to", "headset"}}},
         ""},
        {{"get", "plugin", "mxlt"}, 0, {padded({"", "", "headset"}, "")}, ""},
        // The level is held within the fader's range, and said as the driver keeps it.
        {{"listen", "16", "--level", "40"},
         0,
         {{{"channel", 16}, {"on", false}, {"level", 12.0}, {"to", "default"}}},
         ""},
        {{"listen", "16", "on", "--to", "tavrin_2"},
         1,
         {},
         "'!dat': not a device to listen on (a channel's own devices are not)"},
        {{"get", "plugin", "mxls"}, 0, {padded({0, 0, 1}, 0)}, ""},
        {{"listen", "3", "off", "--to", "default"},
         0,
         {{{"channel", 3}, {"on", false}, {"level", -12.5}, {"to", "default"}}},
         ""},
        {{"listen", "17"}, 2, {}, "listen N"},
        {{"listen", "3", "loud"}, 2, {}, "listen N"},
        {{"listen", "3", "--level", "inf"}, 2, {}, "listen N"},
        {{"listen", "3", "on", "off"}, 2, {}, "listen N"},
        {{"fail", "mxll", "get", "who?"}, 0, {kOk}, ""},
        {{"listen", "3"}, 1, {}, "reading listen levels failed: status 2003332927 'who?'"},
        {{"output", "remove", "speakers"}, 0, {kOk}, ""},
        {{"outputs", "all"}, 2, {}, "no arguments"},
    });
    // With the speakers removed by the script, the headphones are the one output left. Both sides
    // are parsed, so the order of the keys does not matter here.
    std::string out;
    ASSERT_EQ(driver.ctl({"outputs"}, &out, nullptr), 0);
    EXPECT_EQ(json::parse(out, nullptr, false),
              json::parse(R"([{"name": "headphones", "description": "USB headphones"}])"));
}

// Gains are 32-bit floats, and -6.3 widened to a double is about -6.30000019. Comparing with the
// double -6.3 therefore passes only if the command prints the shortest decimal that stands for the
// float, not the widened value.
TEST_F(CtlTest, GetPrintsFloat32GainsByTheirShortestDecimal) {
    ASSERT_EQ(driver.ctl({"set", "plugin", "mxgn", "[-6.3, 0.1, -100]"}), 0);
    std::string out;
    ASSERT_EQ(driver.ctl({"get", "plugin", "mxgn"}, &out), 0);
    const json gains = json::parse(out);
    // Must stop the test on a mismatch: indexing a const json array past its end is undefined.
    ASSERT_EQ(gains.size(), 16U);
    EXPECT_EQ(gains[0], -6.3);
    EXPECT_EQ(gains[1], 0.1);
    // Passes for -100 as well as -100.0, since nlohmann::json compares integers and floats by
    // value.
    EXPECT_EQ(gains[2], -100.0);
}

TEST_F(CtlTest, StateAndWritesHaveTheirDocumentedShape) {
    ASSERT_EQ(driver.ctl({"set", "plugin", "mxmu", "[1]"}), 0);
    ASSERT_EQ(driver.ctl({"set", "device:2", "nsrt", "44100"}), 0);
    // The levels cannot be written, so this set fails; it is made to show below that the journal
    // records refused writes too.
    ASSERT_EQ(driver.ctl({"set", "plugin", "mxlv", "[1]"}), 1);

    const json state = driver.state();
    EXPECT_EQ(state["installed"], true);
    ASSERT_EQ(state["channels"].size(), 16U);
    // Only the presence of these keys is checked, and only on the first channel; the values that
    // the writes above changed follow.
    for (const char* key :
         {"channel", "name", "visible", "gain", "mute", "rate", "inUse", "signal"}) {
        EXPECT_TRUE(state["channels"][0].contains(key)) << key;
    }
    // State gives a mute as a boolean, although it was written as the integer 1.
    EXPECT_EQ(state["channels"][0]["mute"], true);
    // The array counts from 0, so entry 1 is device:2.
    EXPECT_EQ(state["channels"][1]["rate"], 44100.0);
    EXPECT_EQ(state["stateFile"], (json{{"path", driver.statePath()}, {"saved", true}}));

    const auto plain = driver.writes();
    // Two accepted sets and one refused make three; the reads behind `state` add none.
    ASSERT_EQ(plain.size(), 3U);
    EXPECT_EQ(
        plain[0],
        (json{{"seq", 1}, {"object", 2}, {"selector", "mxmu"}, {"value", {1}}, {"status", 0}}));
    // Object 17 is device:2, as the devices' numbers start at 16 for device:1.
    EXPECT_EQ(
        plain[1],
        (json{
            {"seq", 2}, {"object", 17}, {"selector", "nsrt"}, {"value", 44100.0}, {"status", 0}}));
    EXPECT_EQ(plain[2]["status"], hal::status::kIllegalOperation);
    // The same `[1]` was sent as a 32-bit integer for mxmu but as a 32-bit float for mxlv: the
    // command line picks the number type by the property. Only the typed form shows this, since
    // the plain one prints bare numbers.
    const auto typed = driver.writes(/*typed=*/true);
    ASSERT_EQ(typed.size(), 3U);
    EXPECT_EQ(typed[0]["value"], json::array({{{"i32", 1}}}));
    EXPECT_EQ(typed[1]["value"], (json{{"f64", 44100.0}}));
    EXPECT_EQ(typed[2]["value"], json::array({{{"f32", 1.0}}}));

    // The raw output: one JSON object per line, keys in the documented order.
    std::string out;
    ASSERT_EQ(driver.ctl({"writes"}, &out), 0);
    // Compared as text, because comparing parsed objects would hide a change in the order of keys.
    EXPECT_EQ(out.substr(0, out.find('\n')),
              R"({"seq":1,"object":2,"selector":"mxmu","value":[1],"status":0})");
}

TEST_F(CtlTest, WritesBeyondOneMessageArriveInPages) {
    // More than a frame's worth of records: the command line pages through all of them.
    const hal::ObjectId plug = plugIn();
    hal::Array array;
    for (int i = 0; i < 16; ++i) {
        // Sixteen names of 200 bytes make 3,200 bytes a record, so 400 records come to about 1.28
        // MB.
        array.emplace_back(std::string(200, static_cast<char>('a' + i)));
    }
    const int count = 400;  // about 1.3 MB of records
    // The same array is written each time: the journal records every set, also one that changes
    // nothing.
    for (int k = 0; k < count; ++k) {
        ASSERT_EQ(client->set(plug, hal::Address{driver::selector::kNames}, array), 0);
    }
    const auto writes = driver.writes();
    ASSERT_EQ(writes.size(), static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        // Numbers that run from 1 without a gap show that no record is lost or repeated where one
        // page ends and the next begins.
        EXPECT_EQ(writes[static_cast<std::size_t>(k)]["seq"], k + 1);
    }
}

TEST_F(CtlTest, StringsThatAreNotUtf8StillPrint) {
    // The wire carries any bytes; whatever the driver makes of them, the journal keeps them and
    // the command line must print them as JSON.
    hal::Array names(driver::kChannels, std::string("ok"));
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so a strict JSON writer would throw on
    // this name.
    names[0] = std::string("bad \xff\xfe name");
    // The result is ignored on purpose: the test holds whether the driver takes the name or
    // refuses it.
    client->set(plugIn(), hal::Address{driver::selector::kNames}, names);
    std::string out;
    // Just one write was made, so the whole output is one line and can be parsed as one value.
    ASSERT_EQ(driver.ctl({"writes"}, &out), 0);
    const json line = json::parse(out, nullptr, false);
    ASSERT_FALSE(line.is_discarded()) << out;
    // The intact neighbour must come through unchanged; what the bad bytes are printed as is left
    // open.
    EXPECT_EQ(line["value"][1], "ok");
    ASSERT_EQ(driver.ctl({"get", "plugin", "mxnm"}, &out), 0);
    EXPECT_FALSE(json::parse(out, nullptr, false).is_discarded()) << out;
}

// 'stop' covers every way of finding no driver; the words tell them apart.
TEST_F(CtlTest, SaysWhyNoDriverAnswered) {
    // Only root can switch to another user, so any other user runs just the second half of the
    // test.
    if (::geteuid() == 0) {
        // Another user's driver: the command line, as user nobody, past the file permissions.
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        // Folder and socket are opened to everyone so that the child gets as far as the driver;
        // otherwise file permissions would stop it first and the message would be a different one.
        ASSERT_EQ(::chmod(driver.directory().c_str(), 0777), 0);
        ASSERT_EQ(::chmod(driver.socketPath().c_str(), 0777), 0);
        const std::string path = driver.socketPath();
        // The child runs the command in its own process and leaves through _exit, so it never
        // returns into the test and tears down the fixture it shares with the parent.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first: once the user is no longer root, the process may not change
            // its group. Exit code 90 keeps a failed switch apart from a wrong answer, which gives
            // 1.
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
                ::_exit(90);
            }
            std::ostringstream out;
            std::ostringstream err;
            const int rc = ctl::run({"state"}, out, err, path);
            const bool said = err.str().find("'stop': the driver on " + path +
                                             " runs as another user (uid 0)") != std::string::npos;
            ::_exit(rc == ctl::kExitFailed && said ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // EXPECT lets the second half run even if this one failed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A socket a killed driver left behind.
    driver.kill9();
    std::string err;
    EXPECT_EQ(driver.ctl({"state"}, nullptr, &err), 1);
    // SIGKILL leaves no chance to clean up, so the socket file is still there with nobody behind
    // it. That gives other words than the script's /nonexistent path, where there is no socket at
    // all, though both are 'stop' and exit with 1.
    EXPECT_NE(err.find("'stop': nothing answers on " + driver.socketPath() +
                       ": the driver that made it has stopped"),
              std::string::npos)
        << err;
}

// Uses no fixture and a socket path that leads nowhere: help has to work without a driver.
TEST(CtlHelp, ListsEveryCommand) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(ctl::run({"--help"}, out, err, "/nonexistent"), 0);
    for (const char* command :
         {"get", "set", "state", "use", "signal", "rate", "output", "driver", "fail", "answer",
          "stall", "writes", "who", "listen", "outputs", "--socket", "TAVRIN_HAL_SOCKET"}) {
        EXPECT_NE(out.str().find(command), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace tavrin::testing
