// Which objects answer which selectors, with which statuses and value types, on a fresh driver.
#include <gtest/gtest.h>

#include "sim_support.h"

namespace tavrin::sim::testing {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;

struct GetCase {
    const char* what;
    hal::ObjectId object;
    hal::Address address;
    // The key of a lookup on the system object. A missing one gives kBadSize and one of the wrong
    // type kUnsupportedFormat, as the rows below show.
    std::optional<hal::Value> qualifier;
    hal::Status status;
    std::optional<hal::Value> value;  // checked when set
};

// Sets the selector alone and leaves scope and element at the defaults, which the driver answers.
// Cases about another scope or element spell out the whole address instead.
hal::Address at(std::uint32_t selector) {
    return hal::Address{selector};
}

TEST(SimPropertyTable, GetsAnswerTheContract) {
    const std::string bundle = driver::kBundleId;
    const std::vector<GetCase> cases{
        {"plug-in by bundle ID", kSystem, at(sel::kPlugInForBundleId), bundle, 0, kPlugIn},
        {"another bundle ID", kSystem, at(sel::kPlugInForBundleId), std::string("com.other"), 0,
         std::uint32_t{0}},
        {"bundle ID without qualifier", kSystem, at(sel::kPlugInForBundleId), std::nullopt,
         st::kBadSize, std::nullopt},
        {"bundle ID as a number", kSystem, at(sel::kPlugInForBundleId), std::uint32_t{2},
         st::kUnsupportedFormat, std::nullopt},
        {"device 1 by UID", kSystem, at(sel::kDeviceForUid), std::string("Tavrin_1"), 0, device(1)},
        {"device 16 by UID", kSystem, at(sel::kDeviceForUid), std::string("Tavrin_16"), 0,
         device(16)},
        {"UID past the last channel", kSystem, at(sel::kDeviceForUid), std::string("Tavrin_17"), 0,
         std::uint32_t{0}},
        {"UID of channel 0", kSystem, at(sel::kDeviceForUid), std::string("Tavrin_0"), 0,
         std::uint32_t{0}},
        {"UID with a leading zero", kSystem, at(sel::kDeviceForUid), std::string("Tavrin_01"), 0,
         std::uint32_t{0}},
        {"UID in other case", kSystem, at(sel::kDeviceForUid), std::string("tavrin_1"), 0,
         std::uint32_t{0}},
        {"UID without qualifier", kSystem, at(sel::kDeviceForUid), std::nullopt, st::kBadSize,
         std::nullopt},
        {"UID as an array", kSystem, at(sel::kDeviceForUid), hal::Array{}, st::kUnsupportedFormat,
         std::nullopt},
        {"names", kPlugIn, at(sel::kNames), std::nullopt, 0, strings(std::vector<std::string>(16))},
        {"visibility", kPlugIn, at(sel::kVisible), std::nullopt, 0, filled(std::int32_t{1})},
        {"levels", kPlugIn, at(sel::kLevels), std::nullopt, 0, filled(0.0F)},
        {"gains", kPlugIn, at(sel::kGains), std::nullopt, 0, filled(0.0F)},
        {"mutes", kPlugIn, at(sel::kMutes), std::nullopt, 0, filled(std::int32_t{0})},
        {"listening", kPlugIn, at(sel::kListen), std::nullopt, 0, filled(std::int32_t{0})},
        {"listen levels", kPlugIn, at(sel::kListenLevels), std::nullopt, 0, filled(0.0F)},
        {"listen outputs", kPlugIn, at(sel::kListenOutputs), std::nullopt, 0,
         strings(std::vector<std::string>(16))},
        {"users of channel 16", device(16), at(sel::kUsers), std::nullopt, 0, hal::Array{}},
        {"users on the plug-in", kPlugIn, at(sel::kUsers), std::nullopt, st::kUnknownProperty,
         std::nullopt},
        {"output choices on a device", device(1), at(sel::kOutputChoices), std::nullopt,
         st::kUnknownProperty, std::nullopt},
        {"in use", device(1), at(sel::kRunningSomewhere), std::nullopt, 0, std::uint32_t{0}},
        {"rate", device(16), at(sel::kNominalSampleRate), std::nullopt, 0, 48000.0},
        {"plug-in selector on the system", kSystem, at(sel::kNames), std::nullopt,
         st::kUnknownProperty, std::nullopt},
        {"device selector on the plug-in", kPlugIn, at(sel::kRunningSomewhere), std::nullopt,
         st::kUnknownProperty, std::nullopt},
        {"lookup on the plug-in", kPlugIn, at(sel::kPlugInForBundleId), bundle,
         st::kUnknownProperty, std::nullopt},
        {"plug-in selector on a device", device(3), at(sel::kGains), std::nullopt,
         st::kUnknownProperty, std::nullopt},
        {"unknown selector", kPlugIn, at(hal::fourCc("abcd")), std::nullopt, st::kUnknownProperty,
         std::nullopt},
        {"input scope", kPlugIn, hal::Address{sel::kGains, hal::fourCc("inpt"), 0}, std::nullopt,
         st::kUnknownProperty, std::nullopt},
        {"element 1", device(1), hal::Address{sel::kNominalSampleRate, hal::kScopeGlobal, 1},
         std::nullopt, st::kUnknownProperty, std::nullopt},
        {"object 0", 0, at(sel::kGains), std::nullopt, st::kBadObject, std::nullopt},
        {"object 3", 3, at(sel::kGains), std::nullopt, st::kBadObject, std::nullopt},
        {"object before the first device", kFirstDevice - 1, at(sel::kRunningSomewhere),
         std::nullopt, st::kBadObject, std::nullopt},
        {"object after the last device", device(17), at(sel::kRunningSomewhere), std::nullopt,
         st::kBadObject, std::nullopt},
    };
    SimulatedDriver d;
    for (const GetCase& c : cases) {
        SCOPED_TRACE(c.what);
        hal::Value out;
        EXPECT_EQ(d.get(c.object, c.address, c.qualifier, out), c.status);
        if (c.value) {
            EXPECT_EQ(out, *c.value);
        }
    }
}

TEST(SimPropertyTable, ReadOnlyAndMissingPropertiesRefuseSets) {
    struct Case {
        const char* what;
        hal::ObjectId object;
        hal::Address address;
        hal::Value value;
        hal::Status status;
    };
    const std::vector<Case> cases{
        {"bundle lookup", kSystem, at(sel::kPlugInForBundleId), std::uint32_t{2},
         st::kIllegalOperation},
        {"UID lookup", kSystem, at(sel::kDeviceForUid), std::uint32_t{16}, st::kIllegalOperation},
        {"in use", device(1), at(sel::kRunningSomewhere), std::uint32_t{1}, st::kIllegalOperation},
        {"levels", kPlugIn, at(sel::kLevels), filled(1.0F), st::kIllegalOperation},
        {"output choices", kPlugIn, at(sel::kOutputChoices), strings({"a", "A"}),
         st::kIllegalOperation},
        {"users", device(16), at(sel::kUsers), strings({"x", "", "plays"}), st::kIllegalOperation},
        {"unknown selector", kPlugIn, at(hal::fourCc("abcd")), filled(1.0F), st::kUnknownProperty},
        {"input scope", kPlugIn, hal::Address{sel::kGains, hal::fourCc("inpt"), 0}, filled(-6.0F),
         st::kUnknownProperty},
        {"element 2", kPlugIn, hal::Address{sel::kGains, hal::kScopeGlobal, 2}, filled(-6.0F),
         st::kUnknownProperty},
        {"no such object", 99, at(sel::kGains), filled(-6.0F), st::kBadObject},
    };
    SimulatedDriver d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(d.set(c.object, c.address, c.value), c.status);
    }
    EXPECT_EQ(get(d, kPlugIn, sel::kGains).value, hal::Value(filled(0.0F)));
    EXPECT_FALSE(d.unsaved());
}

}  // namespace
}  // namespace tavrin::sim::testing
