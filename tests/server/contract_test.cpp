// Every row of the driver contract, through the socket, with the types of the answers.
#include <cmath>

#include "server_fixture.h"

namespace tavrin::testing {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;

// The type an array entry arrived with.
enum class EntryType { String, Int32, Float32 };

// An entry is either a string or a number, and a number holds its own choice of types, so the
// check goes down two levels.
bool hasType(const hal::Entry& entry, EntryType type) {
    if (type == EntryType::String) {
        return std::holds_alternative<std::string>(entry);
    }
    // Asking by pointer makes a string entry yield null, and so false, where std::get would throw.
    const auto* number = std::get_if<hal::Number>(&entry);
    if (number == nullptr) {
        return false;
    }
    // The match is exact, with no conversion: a number holding a double is neither Int32 nor
    // Float32 and fails both.
    return type == EntryType::Int32 ? std::holds_alternative<std::int32_t>(number->value)
                                    : std::holds_alternative<float>(number->value);
}

using ContractTest = ServerTest;

// Lookups on the system object report "not found" as kOk with the value 0, so the status alone
// doesn't tell whether anything was found.
TEST_F(ContractTest, SystemObjectTranslatesBundleIdAndUids) {
    hal::Value value;
    ASSERT_EQ(
        get(hal::kSystemObject, sel::kPlugInForBundleId, value, std::string(driver::kBundleId)),
        st::kOk);
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(value));
    EXPECT_NE(std::get<std::uint32_t>(value), 0U);

    ASSERT_EQ(get(hal::kSystemObject, sel::kPlugInForBundleId, value, std::string("com.other")),
              st::kOk);
    EXPECT_EQ(value, hal::Value{std::uint32_t{0}});

    std::vector<hal::ObjectId> devices;
    // Channels count from 1, so 0 and 17, tried below, lie just outside both ends of the range.
    for (int n = 1; n <= driver::kChannels; ++n) {
        devices.push_back(device(n));
        EXPECT_NE(devices.back(), 0U) << n;
    }
    // std::unique compares neighbours only, so the ids are sorted first; it then returns the end
    // only if no two channels share an id.
    std::sort(devices.begin(), devices.end());
    EXPECT_EQ(std::unique(devices.begin(), devices.end()), devices.end());
    EXPECT_EQ(device(17), 0U);
    EXPECT_EQ(device(0), 0U);

    // The driver removed: the lookup answers 0, as the panel's "driver absent" rule expects.
    ASSERT_EQ(driver.ctl({"driver", "remove"}), 0);
    EXPECT_EQ(plugIn(), 0U);
    ASSERT_EQ(driver.ctl({"driver", "install"}), 0);
    EXPECT_NE(plugIn(), 0U);
}

TEST_F(ContractTest, DevicesAnswerInUseAsUInt32AndRateAsFloat64) {
    const hal::ObjectId dev = device(5);
    hal::Value value;
    ASSERT_EQ(get(dev, sel::kRunningSomewhere, value), st::kOk);
    EXPECT_EQ(value, hal::Value{std::uint32_t{0}});
    ASSERT_EQ(driver.ctl({"use", "5", "on"}), 0);
    ASSERT_EQ(get(dev, sel::kRunningSomewhere, value), st::kOk);
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(value));
    // In use is any value other than 0; the test doesn't insist on 1.
    EXPECT_NE(std::get<std::uint32_t>(value), 0U);

    ASSERT_EQ(get(dev, sel::kNominalSampleRate, value), st::kOk);
    ASSERT_TRUE(std::holds_alternative<double>(value));
    for (const double rate : driver::kSampleRates) {
        EXPECT_EQ(client->set(dev, hal::Address{sel::kNominalSampleRate}, rate), st::kOk);
        ASSERT_EQ(get(dev, sel::kNominalSampleRate, value), st::kOk);
        // Comparing whole values checks the type too: an equal number held as another type would
        // not match.
        EXPECT_EQ(value, hal::Value{rate});
    }
    EXPECT_EQ(client->set(dev, hal::Address{sel::kNominalSampleRate}, 32000.0),
              st::kUnsupportedFormat);
}

// One row drives one run of the parameterised test below: which property to read, the type each
// entry must have and what to write back.
struct ArrayRow {
    const char* name;
    std::uint32_t selector;
    EntryType type;
    hal::Array written;  // empty: read-only
};

class PlugInArrays : public ServerTest, public ::testing::WithParamInterface<ArrayRow> {};

// The first entry differs from the rest, so a shifted or reversed array would not compare equal.
// For gains this gives -100.0 on channel 1 and -6.5 on the others.
hal::Array filled(hal::Entry first, hal::Entry rest) {
    hal::Array a(driver::kChannels, rest);
    a[0] = std::move(first);
    return a;
}

TEST_P(PlugInArrays, Answer16TypedEntriesAndTakeWrites) {
    const ArrayRow& row = GetParam();
    const hal::ObjectId plug = plugIn();
    ASSERT_NE(plug, 0U);
    hal::Value value;
    ASSERT_EQ(get(plug, row.selector, value), st::kOk);
    ASSERT_TRUE(std::holds_alternative<hal::Array>(value));
    // This refers into value, which the read after the write assigns anew, so entries must not be
    // used past that point.
    const auto& entries = std::get<hal::Array>(value);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(driver::kChannels));
    for (const hal::Entry& entry : entries) {
        EXPECT_TRUE(hasType(entry, row.type));
    }
    // For a read-only row it is enough that the set fails, whatever the status; returning here
    // skips the read-back and the check of recorded writes.
    if (row.written.empty()) {
        EXPECT_NE(client->set(plug, hal::Address{row.selector}, hal::Array{}), st::kOk);
        return;
    }
    ASSERT_EQ(client->set(plug, hal::Address{row.selector}, row.written), st::kOk);
    ASSERT_EQ(get(plug, row.selector, value), st::kOk);
    EXPECT_EQ(value, hal::Value{row.written});
    // The set reached the driver as it was sent, types included.
    const auto writes = driver.writes(/*typed=*/true);
    // Checked before indexing: the one set above must be the only write recorded, so reads must
    // not appear in the list.
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes[0]["selector"], hal::fourCcText(row.selector));
    EXPECT_EQ(writes[0]["object"], plug);
    EXPECT_EQ(writes[0]["status"], 0);
}

// The last argument names each run after its row instead of its index, so the names must be unique
// and hold only characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Contract, PlugInArrays,
    ::testing::Values(ArrayRow{"Names", sel::kNames, EntryType::String,
                               filled(std::string("Voz \xc3\xb1"), std::string("x"))},
                      ArrayRow{"Visible", sel::kVisible, EntryType::Int32,
                               filled(hal::Number{std::int32_t{0}}, hal::Number{std::int32_t{1}})},
                      ArrayRow{"Levels", sel::kLevels, EntryType::Float32, {}},
                      ArrayRow{"Gains", sel::kGains, EntryType::Float32,
                               filled(hal::Number{-100.0F}, hal::Number{-6.5F})},
                      ArrayRow{"Mutes", sel::kMutes, EntryType::Int32,
                               filled(hal::Number{std::int32_t{1}}, hal::Number{std::int32_t{0}})}),
    [](const auto& row) { return std::string(row.param.name); });

// Hiding every channel while channel 2 is in use still answers kOk; the refusal shows only when
// the property is read back.
TEST_F(ContractTest, RefusedHideAndPostFaderLevelsCrossTheSocket) {
    const hal::ObjectId plug = plugIn();
    ASSERT_EQ(driver.ctl({"use", "2", "on"}), 0);
    hal::Array hidden(driver::kChannels, hal::Number{std::int32_t{0}});
    EXPECT_EQ(client->set(plug, hal::Address{sel::kVisible}, hidden), st::kOk);
    hal::Value value;
    ASSERT_EQ(get(plug, sel::kVisible, value), st::kOk);
    const auto& visible = std::get<hal::Array>(value);
    EXPECT_EQ(visible[1], hal::Entry{hal::Number{std::int32_t{1}}});  // in use: stays visible
    EXPECT_EQ(visible[0], hal::Entry{hal::Number{std::int32_t{0}}});
    // A hidden channel can no longer be found by its UID, while channel 2, kept visible, still
    // can.
    EXPECT_EQ(device(1), 0U);
    EXPECT_NE(device(2), 0U);

    ASSERT_EQ(driver.ctl({"signal", "3", "0.5"}), 0);
    // Reusing value replaces the array that visible refers to, so the checks on visible have to
    // come before this read.
    ASSERT_EQ(get(plug, sel::kLevels, value), st::kOk);
    const auto& levels = std::get<hal::Array>(value);
    // Channel 3 sits at index 2, and its neighbour at index 3 must stay at exactly 0.
    EXPECT_FLOAT_EQ(std::get<float>(std::get<hal::Number>(levels[2]).value), 0.5F);
    EXPECT_EQ(levels[3], hal::Entry{hal::Number{0.0F}});
}

// Three failures must stay distinct: a selector the object lacks, an object that doesn't exist,
// and a status forced on the property, where -50 must come back unchanged from both get and set.
TEST_F(ContractTest, FailuresKeepTheirStatus) {
    const hal::ObjectId plug = plugIn();
    hal::Value value;
    EXPECT_EQ(get(plug, hal::fourCc("zzzz"), value), st::kUnknownProperty);
    EXPECT_EQ(get(999, sel::kNames, value), st::kBadObject);
    ASSERT_EQ(driver.ctl({"fail", "mxgn", "both", "-50"}), 0);
    EXPECT_EQ(get(plug, sel::kGains, value), -50);
    EXPECT_EQ(client->set(plug, hal::Address{sel::kGains}, hal::Array{}), -50);
}

TEST_F(ContractTest, OddAnswersArriveExactlyAsSet) {
    const hal::ObjectId plug = plugIn();
    // Four entries of four different types, fewer than there are channels, so neither a fixed
    // length nor a common type may be imposed on the way.
    const hal::Array odd = {hal::Number{std::numeric_limits<float>::quiet_NaN()},
                            hal::Number{-std::numeric_limits<double>::infinity()},
                            std::string("loud"), hal::Number{std::int32_t{3}}};
    ASSERT_EQ(driver.ctl({"answer", "mxlv", R"([{"f32":"nan"},{"f64":"-inf"},"loud",{"i32":3}])"}),
              0);
    hal::Value value;
    ASSERT_EQ(get(plug, sel::kLevels, value), st::kOk);
    const auto& got = std::get<hal::Array>(value);
    ASSERT_EQ(got.size(), odd.size());
    // NaN is not equal even to itself, so this entry is tested on its own and the arrays can't be
    // compared as a whole.
    EXPECT_TRUE(std::isnan(std::get<float>(std::get<hal::Number>(got[0]).value)));
    EXPECT_EQ(got[1], odd[1]);
    EXPECT_EQ(got[2], odd[2]);
    EXPECT_EQ(got[3], odd[3]);

    // A long array crosses in one message.
    const std::string longArray = "[" + [] {
        // Builds 0.25,1.25 and so on up to 6.25, then starts over, with a comma before each item
        // but the first.
        std::string items;
        for (int i = 0; i < 4000; ++i) {
            items += (i != 0 ? "," : "") + std::to_string(i % 7) + ".25";
        }
        return items;
    }() + "]";
    ASSERT_EQ(driver.ctl({"answer", "mxgn", longArray}), 0);
    ASSERT_EQ(get(plug, sel::kGains, value), st::kOk);
    // Only the count is checked here, which is enough to notice an answer cut short.
    EXPECT_EQ(std::get<hal::Array>(value).size(), 4000U);
}

}  // namespace
}  // namespace tavrin::testing
