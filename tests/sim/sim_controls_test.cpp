// The simulation controls: installing and removing the driver, programs using channels, faults of
// an older driver, odd answers, the journal of writes and the state view.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace tavrin::sim::testing {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;

// Drives one SimulatedDriver per scenario through two doors: the property calls get and set, which
// name an object and a selector, and the direct controls for installing, faults, answers, signals
// and programs. A test typically changes something through one door and checks it through the
// other, so that both must agree on the same state. Status codes tell the refusals apart: a
// missing object, a missing property, a bad value and a forbidden operation each have their own.
// The bundle id is the qualifier with which the system object is asked for the plug-in's object
// id.
const std::string kBundle = driver::kBundleId;

// The settings are written before the removal and read after the return, because only values that
// differ from the defaults can tell hidden objects from reset ones. Channel 3 is put in use as
// well, since running programs must outlast the removal too.
TEST(SimInstall, RemovingHidesTheObjectsAndKeepsTheSettings) {
    SimulatedDriver d;
    ASSERT_EQ(set(d, kPlugIn, sel::kGains, numbers<float>({-12.0F})), 0);
    ASSERT_EQ(set(d, device(2), sel::kNominalSampleRate, 96000.0), 0);
    ASSERT_EQ(d.setInUse(3, true), 0);

    d.setInstalled(false);
    EXPECT_FALSE(d.installed());
    // A lookup on the system object still succeeds without the driver: it answers status 0 with
    // object id 0, meaning nothing was found. Only calls on the driver's own objects fail.
    EXPECT_EQ(get(d, kSystem, sel::kPlugInForBundleId, kBundle).value,
              hal::Value(std::uint32_t{0}));
    EXPECT_EQ(get(d, kSystem, sel::kPlugInForBundleId, kBundle).status, 0);
    EXPECT_EQ(get(d, kSystem, sel::kDeviceForUid, std::string("Tavrin_2")).value,
              hal::Value(std::uint32_t{0}));
    // These calls use ids obtained earlier, as a program that kept them across the removal would,
    // and both get and set answer kBadObject.
    EXPECT_EQ(get(d, kPlugIn, sel::kGains).status, st::kBadObject);
    EXPECT_EQ(set(d, kPlugIn, sel::kGains, filled(0.0F)), st::kBadObject);
    EXPECT_EQ(get(d, device(2), sel::kNominalSampleRate).status, st::kBadObject);
    // Channel 4 is a valid channel, so the refusal comes from the missing driver alone.
    EXPECT_EQ(d.setInUse(4, true), st::kIllegalOperation);

    d.setInstalled(true);
    EXPECT_EQ(get(d, kSystem, sel::kPlugInForBundleId, kBundle).value, hal::Value(kPlugIn));
    EXPECT_EQ(get(d, kSystem, sel::kDeviceForUid, std::string("Tavrin_2")).value,
              hal::Value(device(2)));
    // The gain was written as a float and comes back as a double; -12 is exact in both, so plain
    // equality holds.
    EXPECT_EQ(numbersOf(get(d, kPlugIn, sel::kGains).value)[0], -12.0);
    EXPECT_EQ(get(d, device(2), sel::kNominalSampleRate).value, hal::Value(96000.0));
    EXPECT_EQ(get(d, device(3), sel::kRunningSomewhere).value, hal::Value(std::uint32_t{1}));
}

// Zero and 17 sit just outside the channel range of 1 to 16, and a bad channel answers a different
// status from a bad value.
TEST(SimControls, RefuseBadChannelsAndValues) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    SimulatedDriver d;
    struct Case {
        const char* what;
        hal::Status status;
        hal::Status expected;
    };
    // The calls run while this table is being built, in the order written, all on the same driver.
    // By the time the loop compares statuses, each of them has already had its chance to change
    // something.
    const std::vector<Case> cases{
        {"in use, channel 0", d.setInUse(0, true), st::kIllegalOperation},
        {"in use, channel 17", d.setInUse(17, false), st::kIllegalOperation},
        {"signal, channel 17", d.setSignal(17, Signal{}), st::kIllegalOperation},
        {"negative signal", d.setSignal(1, Signal{Signal::Kind::Level, -0.1F}),
         st::kUnsupportedFormat},
        {"NaN signal", d.setSignal(1, Signal{Signal::Kind::Level, kNaN}), st::kUnsupportedFormat},
        {"infinite signal",
         d.setSignal(1, Signal{Signal::Kind::Level, std::numeric_limits<float>::infinity()}),
         st::kUnsupportedFormat},
        {"rate, channel 0", d.setDeviceRate(0, 48000.0), st::kIllegalOperation},
        {"rate 0", d.setDeviceRate(1, 0.0), st::kUnsupportedFormat},
        {"negative rate", d.setDeviceRate(1, -44100.0), st::kUnsupportedFormat},
        {"infinite rate", d.setDeviceRate(1, std::numeric_limits<double>::infinity()),
         st::kUnsupportedFormat},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, c.expected) << c.what;
    }
    // Comparing the whole state with that of a fresh driver covers all the refused calls at once,
    // so a refusal that still wrote a value shows up here.
    EXPECT_EQ(d.state(), SimulatedDriver().state()) << "nothing changed";
}

// A rate of 32000 is refused when it is set as a property, as the journal test shows, but is taken
// from the device side, where being positive and finite is what counts. It is a kept setting, so
// it leaves something to save.
TEST(SimControls, DeviceSideRateTakesAnyPositiveRate) {
    SimulatedDriver d;
    EXPECT_EQ(d.setDeviceRate(6, 32000.0), 0);
    EXPECT_EQ(get(d, device(6), sel::kNominalSampleRate).value, hal::Value(32000.0));
    EXPECT_TRUE(d.unsaved());
}

// A fault belongs to a selector, not to an object, and has separate switches for get and set. The
// three faults here cover set only, get only and both.
TEST(SimFaults, FailTheSelectorOnEveryObjectThatHasIt) {
    SimulatedDriver d;
    d.setFault(sel::kNominalSampleRate, /*onGet=*/false, /*onSet=*/true, st::kUnspecified);
    d.setFault(sel::kGains, /*onGet=*/true, /*onSet=*/false, st::kUnknownProperty);
    d.setFault(sel::kPlugInForBundleId, true, true, st::kNotRunning);

    for (int channel : {1, 9, 16}) {
        // The faulted set must not take effect: the get, which has no fault, still finds the
        // default 48000.
        EXPECT_EQ(set(d, device(channel), sel::kNominalSampleRate, 44100.0), st::kUnspecified);
        EXPECT_EQ(get(d, device(channel), sel::kNominalSampleRate).value, hal::Value(48000.0));
    }
    EXPECT_EQ(get(d, kPlugIn, sel::kGains).status, st::kUnknownProperty);
    EXPECT_EQ(set(d, kPlugIn, sel::kGains, filled(-1.0F)), 0) << "only gets fail";
    EXPECT_EQ(get(d, kSystem, sel::kPlugInForBundleId, kBundle).status, st::kNotRunning);
    // The same system object answers another selector normally, so the fault does not spread to
    // its neighbours.
    EXPECT_EQ(get(d, kSystem, sel::kDeviceForUid, std::string("Tavrin_1")).status, 0);

    d.setInstalled(false);
    // The object is looked up before the fault is considered; otherwise this would answer
    // kUnknownProperty.
    EXPECT_EQ(get(d, kPlugIn, sel::kGains).status, st::kBadObject) << "no object, no fault";

    d.setInstalled(true);
    d.clearFault(sel::kGains);
    d.setFault(sel::kNominalSampleRate, false, false, st::kUnspecified);  // neither: cleared
    d.setFault(sel::kPlugInForBundleId, true, true, st::kOk);             // status 0: cleared
    // The -1 gains were set while gets were failing, so reading them now proves that set really
    // took effect.
    EXPECT_EQ(get(d, kPlugIn, sel::kGains).value, hal::Value(filled(-1.0F)));
    EXPECT_EQ(set(d, device(1), sel::kNominalSampleRate, 44100.0), 0);
    EXPECT_EQ(get(d, kSystem, sel::kPlugInForBundleId, kBundle).value, hal::Value(kPlugIn));
}

// An answer set for a selector replaces what a get returns, whatever type the property normally
// has, but neither creates a property on an object that lacks it nor brings back a removed object.
TEST(SimAnswers, OverrideGetsWhereThePropertyExists) {
    FakeClock clock;
    // The driver takes its time from the fake clock, so time moves only where the test advances
    // it.
    SimulatedDriver d(clock.now());
    // Three entries of different types, one of them NaN, must come through unchanged, without
    // conversion or validation.
    const hal::Array odd{hal::Number{std::numeric_limits<double>::quiet_NaN()}, std::string("loud"),
                         hal::Number{std::int32_t{2}}};
    d.setAnswer(sel::kLevels, odd);
    d.setAnswer(sel::kNominalSampleRate, std::string("fast"));
    d.setAnswer(sel::kPlugInForBundleId, std::uint32_t{77});

    const Answer levels = get(d, kPlugIn, sel::kLevels);
    EXPECT_EQ(levels.status, 0);
    // NaN never compares equal, so compare the entries that can.
    const auto& array = std::get<hal::Array>(levels.value);
    ASSERT_EQ(array.size(), 3U);
    EXPECT_TRUE(std::isnan(std::get<double>(std::get<hal::Number>(array[0]).value)));
    EXPECT_EQ(array[1], odd[1]);
    EXPECT_EQ(array[2], odd[2]);
    EXPECT_EQ(get(d, device(5), sel::kNominalSampleRate).value, hal::Value(std::string("fast")));
    EXPECT_EQ(get(d, kSystem, sel::kPlugInForBundleId).value, hal::Value(std::uint32_t{77}))
        << "even without a qualifier";
    // The system object has no sample rate of its own, so the override does not apply to it.
    EXPECT_EQ(get(d, kSystem, sel::kNominalSampleRate).status, st::kUnknownProperty);
    d.setInstalled(false);
    EXPECT_EQ(get(d, device(5), sel::kNominalSampleRate).status, st::kBadObject);
    d.setInstalled(true);

    // A level peak that happens while the answer is overridden is still there afterwards.
    ASSERT_EQ(d.setSignal(1, Signal{Signal::Kind::Level, 0.7F}), 0);
    clock.t += 10ms;
    ASSERT_EQ(d.setSignal(1, Signal{}), 0);
    // An empty optional takes the override away and the real property shows through again.
    d.setAnswer(sel::kLevels, std::nullopt);
    d.setAnswer(sel::kNominalSampleRate, std::nullopt);
    // The expected value is the float widened to double, about 0.69999999, because the literal 0.7
    // as a double would not compare equal.
    EXPECT_EQ(readLevels(d)[0], static_cast<double>(0.7F));
    EXPECT_EQ(get(d, device(5), sel::kNominalSampleRate).value, hal::Value(48000.0));
}

// Each record serves twice, as the set to make and as the entry the journal must then hold. Sets
// that fail are recorded too, whether through a fault, a bad value, a property that cannot be set
// or an unknown object.
TEST(SimJournal, RecordsEverySetInOrderWithItsAnswer) {
    SimulatedDriver d;
    d.setFault(sel::kMutes, false, true, st::kIllegalOperation);
    hal::Array wrong = filled(0.0F);
    // One string among sixteen gains is enough for the whole set to be refused, yet the journal
    // keeps the value exactly as it was sent.
    wrong[3] = std::string("x");
    const std::vector<WriteRecord> expected{
        {1, kPlugIn, sel::kGains, filled(-6.0F), 0},
        {2, kPlugIn, sel::kGains, wrong, st::kUnsupportedFormat},
        {3, device(1), sel::kNominalSampleRate, 32000.0, st::kUnsupportedFormat},
        {4, kPlugIn, sel::kMutes, filled(std::int32_t{1}), st::kIllegalOperation},
        {5, kPlugIn, sel::kLevels, filled(1.0F), st::kIllegalOperation},
        {6, 1234, sel::kNames, strings({"a"}), st::kBadObject},
        {7, kPlugIn, sel::kVisible, numbers<std::int32_t>({0}), 0},
    };
    // With channel 1 in use, the last record asks to hide a channel that may not be hidden; the
    // set still answers 0. This call is a control and not a set, so it must take no sequence
    // number.
    ASSERT_EQ(d.setInUse(1, true), 0);
    for (const WriteRecord& w : expected) {
        EXPECT_EQ(set(d, w.object, w.selector, w.value), w.status);
        get(d, kPlugIn, sel::kGains);  // reads are not recorded
    }
    // Stops the test on a wrong count, since the loop below indexes the journal by the expected
    // size.
    ASSERT_EQ(d.writes().size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        const WriteRecord& got = d.writes()[k];
        EXPECT_EQ(got.seq, expected[k].seq);
        EXPECT_EQ(got.object, expected[k].object);
        EXPECT_EQ(got.selector, expected[k].selector);
        EXPECT_EQ(got.value, expected[k].value);
        EXPECT_EQ(got.status, expected[k].status);
    }
}

// A storm of sets leaves the driver's memory flat: the journal keeps the most recent writes, in
// order, dropping the oldest quarter when it holds 10,000 records or about 2 MiB of values.
TEST(SimJournal, KeepsTheMostRecentWritesWithinItsBounds) {
    struct Case {
        const char* what;
        std::uint32_t selector;
        hal::Value value;
        std::size_t sets;
        std::size_t fewest;  // after the last trim
        std::size_t most;
    };
    // What a 16-gain record counts for: about 2 MiB is this many of them.
    constexpr std::size_t kGainsRecords =
        (std::size_t{2} << 20U) / (sizeof(hal::Value) + 16 * sizeof(hal::Entry));
    // For the rates, the first trim takes 10,000 records down to 7,500, and the remaining 2,000
    // sets bring them to about 9,500, between the two bounds. For the large names, a quarter of 16
    // is 4, so 12 stay; the upper bounds of the two size-limited cases leave room for the one
    // record that crosses the limit.
    const Case cases[] = {
        {"rates", sel::kNominalSampleRate, 96000.0, 12000, 7500, 10000},
        {"gains", sel::kGains, filled(-6.0F), 12000, kGainsRecords * 3 / 4, kGainsRecords + 1},
        // 16 names of 8 KiB: 128 KiB a record, so about 2 MiB is 16 records.
        {"large names", sel::kNames, hal::Array(16, hal::Entry(std::string(8192, 'n'))), 100, 12,
         17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedDriver d;
        // The same value is sent every time, so a set that changes nothing must still be recorded.
        for (std::size_t k = 0; k < c.sets; ++k) {
            set(d, c.selector == sel::kNominalSampleRate ? device(1) : kPlugIn, c.selector,
                c.value);
        }
        const auto& kept = d.writes();
        EXPECT_GE(kept.size(), c.fewest);
        EXPECT_LE(kept.size(), c.most);
        // Sequence numbers count all sets ever made and do not start again after a trim.
        EXPECT_EQ(kept.back().seq, c.sets);
        // With 9,500 records kept out of 12,000, the oldest must be number 2,501: the records
        // dropped are the oldest ones, with no gap in the count.
        EXPECT_EQ(kept.front().seq, c.sets - kept.size() + 1);
    }
}

TEST(SimState, ShowsEveryChannel) {
    SimulatedDriver d;
    d.startDemo();
    ASSERT_EQ(d.setSignal(4, Signal{Signal::Kind::Level, 0.5F}), 0);
    ASSERT_EQ(set(d, kPlugIn, sel::kGains, numbers<float>({0.0F, -6.3F})), 0);
    ASSERT_EQ(set(d, kPlugIn, sel::kNames, strings({"Voz"})), 0);
    // The view is taken with the driver removed, when its objects answer nothing, and must still
    // list all sixteen channels with their settings.
    d.setInstalled(false);

    const nlohmann::json state = d.state();
    EXPECT_EQ(state["installed"], false);
    ASSERT_EQ(state["channels"].size(), 16U);
    // Comparing the whole object also catches a field that is missing or added, not just a wrong
    // value.
    EXPECT_EQ(state["channels"][0], (nlohmann::json{{"channel", 1},
                                                    {"name", "Voz"},
                                                    {"visible", true},
                                                    {"gain", 0.0},
                                                    {"mute", false},
                                                    {"rate", 48000.0},
                                                    {"listen", false},
                                                    {"listenLevel", 0.0},
                                                    {"listenTo", ""},
                                                    {"inUse", true},
                                                    {"signal", "demo"}}));
    // The stored float widened to double would be about -6.3000002, which would not equal -6.3.
    EXPECT_EQ(state["channels"][1]["gain"], -6.3) << "shown as written, not as its float";
    EXPECT_EQ(state["channels"][2]["signal"], "demo");
    // The signal field is a number for a fixed level and a word for the other kinds.
    EXPECT_EQ(state["channels"][3]["signal"], 0.5);
    // Giving a channel a signal does not put it in use; the two are independent.
    EXPECT_EQ(state["channels"][3]["inUse"], false);
    EXPECT_EQ(state["channels"][15]["signal"], "off");
    EXPECT_EQ(state["channels"][15]["channel"], 16);
}

// The loop goes through all sixteen channels, so it also shows that the demo leaves 4 to 16 idle
// and silent.
TEST(SimDemoStart, PutsTheFirstThreeChannelsInUseWithMovingSignals) {
    SimulatedDriver d;
    d.startDemo();
    for (int channel = 1; channel <= 16; ++channel) {
        const bool demo = channel <= 3;
        EXPECT_EQ(get(d, device(channel), sel::kRunningSomewhere).value,
                  hal::Value(std::uint32_t{demo ? 1U : 0U}))
            << channel;
        EXPECT_EQ(d.signal(channel).kind, demo ? Signal::Kind::Demo : Signal::Kind::Off);
    }
    EXPECT_FALSE(d.unsaved()) << "programs and signals are not kept";
}

}  // namespace
}  // namespace tavrin::sim::testing
