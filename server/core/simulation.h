// The controls with which tests and demos play the rest of the machine against a driver that has
// no real programs or signals behind it, and an older or odd driver. Channels are numbered 1..16;
// a bad number answers kIllegalOperation, a bad value kUnsupportedFormat.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "contract/hal.h"
#include "core/driver.h"

namespace tavrin::core {

struct Signal {
    enum class Kind { Off, Level, Demo };
    Kind kind = Kind::Off;
    float level = 0.0F;  // linear peak before the fader, for Kind::Level
};

// A program using a channel by name, as `who` and the device's users list it.
struct Program {
    std::string name;
    std::optional<std::int32_t> pid;  // empty when unknown
    bool plays = true;                // else it records

    friend bool operator==(const Program&, const Program&) = default;
};

class Simulation {
  public:
    virtual ~Simulation() = default;
    // A program starts or stops using the channel's device; only a device that exists (channel
    // visible, driver installed) can be put in use.
    // Stopping ends every program using it, named or not.
    virtual hal::Status setInUse(int channel, bool inUse) = 0;
    // A named program starts playing into or recording from the channel's device, beside any
    // others; the same program started again changes nothing. The name is one a channel's name
    // could be (non-empty here), the process ID positive.
    virtual hal::Status startProgram(int channel, const Program& program) = 0;
    // Every program of that name stops using the channel; the channel stays in use while others
    // (named or not) still use it.
    virtual hal::Status stopProgram(int channel, const std::string& name) = 0;
    // An output device comes (one of that name already there takes the new description) or goes
    // (a name not there changes nothing). Its name is one a channel's name could be, never a
    // channel's own device, and not empty.
    virtual hal::Status addOutput(const Output& output) = 0;
    virtual hal::Status removeOutput(const std::string& name) = 0;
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
