// The controls with which tests and demos play the rest of the machine against a driver that has
// no real programs or signals behind it, and an older or odd driver. Channels are numbered 1..16;
// a bad number answers kIllegalOperation, a bad value kUnsupportedFormat.
#pragma once

#include <cstdint>
#include <optional>

#include "contract/hal.h"

namespace tavrin::core {

struct Signal {
    enum class Kind { Off, Level, Demo };
    Kind kind = Kind::Off;
    float level = 0.0F;  // linear peak before the fader, for Kind::Level
};

class Simulation {
  public:
    virtual ~Simulation() = default;
    // A program starts or stops using the channel's device; only a device that exists (channel
    // visible, driver installed) can be put in use.
    virtual hal::Status setInUse(int channel, bool inUse) = 0;
    // A Level signal takes any finite level >= 0. Levels follow the signal, gain and mute only.
    virtual hal::Status setSignal(int channel, Signal signal) = 0;
    // The device's rate changed from the device side: any positive finite value is taken.
    virtual hal::Status setDeviceRate(int channel, double hz) = 0;
    // The property fails with `status` on get and/or set, as an older driver would, on every
    // object that has it. Neither get nor set, or status 0, clears the fault.
    virtual void setFault(std::uint32_t selector, bool onGet, bool onSet, hal::Status status) = 0;
    virtual void clearFault(std::uint32_t selector) = 0;
    // Gets of the property answer exactly `value` (an odd driver: short, long or wrongly typed
    // arrays, non-finite numbers), with status 0, wherever the property exists; nullopt restores
    // the real answer. A fault takes precedence. Levels reached meanwhile wait for the next real
    // read.
    virtual void setAnswer(std::uint32_t selector, std::optional<hal::Value> value) = 0;

  protected:
    Simulation() = default;
    Simulation(const Simulation&) = default;
    Simulation& operator=(const Simulation&) = default;
    Simulation(Simulation&&) = default;
    Simulation& operator=(Simulation&&) = default;
};

}  // namespace tavrin::core
