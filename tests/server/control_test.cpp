// The test controls (a removed, old or stalled driver) belong to the simulated driver: a driver
// with real channels refuses them, saying why, and stays as it was.
#include "control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "contract/properties.h"
#include "core/driver.h"
#include "sim/simulated_driver.h"

namespace tavrin::testing {
namespace {

using nlohmann::json;
namespace sel = driver::selector;
namespace st = hal::status;

// A driver whose channels are real ones: no simulation behind it.
class RealChannels final : public core::Driver {
  public:
    const char* kind() const override { return "pipewire"; }

  private:
    // Constant answers for any index: this driver keeps no record of use, and its peaks are 0.0.
    bool inUse(int /*index*/) const override { return false; }
    double takePeak(int /*index*/) override { return 0.0; }
};

// Order matters: TheSimulatedDriverTakesThem picks entries 0 (driver removed) and 5 (stall of 5000
// ms) by position. A command added at the front would make entry 5 the "answer" one, so new
// commands belong at the end.
const std::vector<json> kTestControls{
    {{"cmd", "driver"}, {"installed", false}},
    {{"cmd", "driver"}, {"installed", true}},
    {{"cmd", "fail"}, {"selector", sel::kNames}, {"get", true}, {"set", true}, {"status", 1}},
    {{"cmd", "fail"}, {"selector", sel::kNames}, {"off", true}},
    {{"cmd", "answer"}, {"selector", sel::kNames}, {"value", nullptr}},
    {{"cmd", "stall"}, {"ms", 5000}},
    {{"cmd", "stall"}, {"ms", 0}},
};

TEST(TestControls, ADriverWithRealChannelsRefusesThemAndStaysAsItWas) {
    RealChannels driver;
    for (const json& command : kTestControls) {
        SCOPED_TRACE(command.dump());
        // Fresh for each command, so a delay found below can only come from this one.
        daemon::Stall stall;
        const daemon::ControlResult result = daemon::applyControl(driver, command, stall);
        EXPECT_EQ(result.status, st::kIllegalOperation);
        // An answer without "error" yields an empty string here, so the search below fails with a
        // readable message.
        const std::string why = result.result.value("error", std::string());
        // The refusal must quote the command it refuses: for {"cmd": "stall"} the text sought is
        // "'stall' is a test control of the simulated driver".
        EXPECT_NE(why.find("'" + command["cmd"].get<std::string>() +
                           "' is a test control of the simulated driver"),
                  std::string::npos)
            << why;
        EXPECT_EQ(stall.delay.count(), 0);
        EXPECT_TRUE(driver.installed());
        hal::Value names;
        // Reading the names shows that a refused "fail" left no failure behind on that property.
        EXPECT_EQ(driver.get(core::kPlugInObject, hal::Address{sel::kNames}, std::nullopt, names),
                  st::kOk);
    }
    // What every driver answers stays open to it.
    daemon::Stall stall;
    // The refusal goes by command, not by driver: these two are accepted from the same object that
    // turned down the whole list.
    EXPECT_EQ(daemon::applyControl(driver, {{"cmd", "state"}}, stall).status, st::kOk);
    EXPECT_EQ(daemon::applyControl(driver, {{"cmd", "writes"}}, stall).status, st::kOk);
}

TEST(TestControls, TheSimulatedDriverTakesThem) {
    sim::SimulatedDriver driver;
    for (const json& command : kTestControls) {
        SCOPED_TRACE(command.dump());
        daemon::Stall stall;
        EXPECT_EQ(daemon::applyControl(driver, command, stall).status, st::kOk);
    }
    daemon::Stall stall;
    // In the loop entry 1 put the driver back after entry 0 removed it, so entry 0 is sent again
    // to see its effect alone.
    ASSERT_EQ(daemon::applyControl(driver, kTestControls[0], stall).status, st::kOk);
    EXPECT_FALSE(driver.installed());
    ASSERT_EQ(daemon::applyControl(driver, kTestControls[5], stall).status, st::kOk);
    // The stall lands in the caller's Stall object, in milliseconds, and is taken even while the
    // driver is removed.
    EXPECT_EQ(stall.delay.count(), 5000);
}

// Programs and output devices are the machine's own where the channels are real.
TEST(MachineControls, ADriverWithRealChannelsRefusesThemSayingSo) {
    RealChannels driver;
    const std::vector<json> commands{
        {{"cmd", "use"}, {"channel", 1}, {"on", true}},
        {{"cmd", "use"}, {"channel", 16}, {"on", true}, {"name", "Browser"}},
        {{"cmd", "output"}, {"add", true}, {"name", "usb"}, {"description", "USB"}},
        {{"cmd", "output"}, {"add", false}, {"name", "usb"}},
    };
    for (const json& command : commands) {
        SCOPED_TRACE(command.dump());
        daemon::Stall stall;
        const daemon::ControlResult result = daemon::applyControl(driver, command, stall);
        EXPECT_EQ(result.status, st::kIllegalOperation);
        // Only the wording shared by "use" and "output" is matched, whatever precedes it.
        EXPECT_NE(result.result.value("error", std::string()).find("is for the simulated driver"),
                  std::string::npos);
    }
    EXPECT_FALSE(driver.isInUse(1));
}

}  // namespace
}  // namespace tavrin::testing
