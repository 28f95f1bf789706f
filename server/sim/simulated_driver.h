// The simulated Tavrin driver: the contract's audio objects with invented signals behind them,
// and the simulation controls that tests and demos use to play the part of the rest of the
// machine (programs using a channel, signals, a device changing its own rate).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "contract/properties.h"
#include "core/driver.h"
#include "core/simulation.h"
#include "sim/fault_injection.h"

namespace tavrin::sim {

using core::Channel;
using core::kFirstDevice;
using core::kPlugInObject;
using core::Output;
using core::Program;
using core::Signal;
using core::WriteRecord;

class SimulatedDriver final : public core::Driver, public core::Simulation {
  public:
    using Now = std::function<Clock::time_point()>;

    // `now` is the clock of levels and of the demo programme, whose time zero is construction.
    explicit SimulatedDriver(Now now = Clock::now);

    const char* kind() const override { return "simulated"; }
    core::Simulation* simulation() override { return this; }

    hal::Status setInUse(int channel, bool inUse) override;
    hal::Status startProgram(int channel, const Program& program) override;
    hal::Status stopProgram(int channel, const std::string& name) override;
    hal::Status addOutput(const Output& output) override;
    hal::Status removeOutput(const std::string& name) override;
    hal::Status setSignal(int channel, Signal signal) override;
    hal::Status setDeviceRate(int channel, double hz) override;
    void setFault(std::uint32_t selector, bool onGet, bool onSet, hal::Status status) override {
        faults_.setFault(selector, onGet, onSet, status);
    }
    void clearFault(std::uint32_t selector) override { faults_.clearFault(selector); }
    void setAnswer(std::uint32_t selector, std::optional<hal::Value> value) override {
        faults_.setAnswer(selector, std::move(value));
    }
    // The outputs a machine without PipeWire pretends to have: speakers and headphones.
    static std::vector<Output> inventedOutputs();
    // Channels 1 to 3 in use with moving programme material.
    void startDemo();

    // Channel 1..16's signal; Off for any other number.
    Signal signal(int number) const;

  private:
    // The post-fader peak a channel has reached since the last levels read, up to `since`; the
    // settings in force from `since` on are folded in when they change or when levels are read.
    struct Meter {
        double held = 0.0;
        Clock::time_point since;
    };
    struct Simulated {
        bool inUse = false;  // by a program nobody named
        std::vector<Program> programs;
        Signal signal;
        Meter meter;
    };

    bool inUse(int index) const override;
    double takePeak(int index) override;
    void changing(int index) override;
    void describe(int index, nlohmann::json& entry) const override;
    [[nodiscard]] nlohmann::json users(int index) const override;
    [[nodiscard]] std::vector<Output> outputs() const override { return outputs_; }
    std::optional<hal::Status> injectedGet(std::uint32_t selector, hal::Value& out) const override {
        return faults_.get(selector, out);
    }
    std::optional<hal::Status> injectedSet(std::uint32_t selector) const override {
        return faults_.set(selector);
    }

    double peakSince(int index, Clock::time_point from, Clock::time_point to) const;
    void closeMeter(int index);
    // A program can open the channel's device.
    bool openable(int channel) const;
    Simulated& at(int index);
    const Simulated& at(int index) const;

    Now now_;
    Clock::time_point epoch_;  // the demo programme's time zero
    std::array<Simulated, driver::kChannels> channels_{};
    std::vector<Output> outputs_;
    FaultInjection faults_;
};

}  // namespace tavrin::sim
