// The simulated Tavrin driver: the audio objects of the stand-in server (system object, driver
// plug-in, one device per visible channel) answering the property calls as the real driver does,
// plus the simulation controls that tests and demos use to play the part of the rest of the
// machine (programs using a channel, signals, an old or stalled driver).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/contract.h"
#include "platform/hal/hal.h"

namespace tavrin::sim {

// The object IDs the stand-in hands out. Channel n's device (n = 1..16) is kFirstDevice + n - 1.
inline constexpr hal::ObjectId kPlugInObject = 2;
inline constexpr hal::ObjectId kFirstDevice = 16;

struct Signal {
    enum class Kind { Off, Level, Demo };
    Kind kind = Kind::Off;
    float level = 0.0F;  // linear peak before the fader, for Kind::Level
};

struct Channel {
    std::string name;
    bool visible = true;
    float gainDb = 0.0F;
    bool mute = false;
    double rate = 48000.0;
    bool inUse = false;
    Signal signal;
};

// One set the driver received, in arrival order.
struct WriteRecord {
    std::uint64_t seq = 0;
    hal::ObjectId object = 0;
    std::uint32_t selector = 0;
    hal::Value value;
    hal::Status status = 0;
};

// Statuses beyond the contract's own: a lookup on the system object without a qualifier answers
// kBadSize, with a qualifier that is not a string kUnsupportedFormat. Not thread-safe: the server
// calls it from one thread.
class SimulatedDriver final : public hal::PropertyCalls {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // `now` is the clock of levels and of the demo programme, whose time zero is construction.
    explicit SimulatedDriver(Now now = Clock::now);

    hal::Status get(hal::ObjectId object, const hal::Address& address,
                    const std::optional<hal::Value>& qualifier, hal::Value& out) override;
    hal::Status set(hal::ObjectId object, const hal::Address& address,
                    const hal::Value& value) override;

    // Simulation controls. Channels are numbered 1..16; a bad number answers kIllegalOperation,
    // a bad value kUnsupportedFormat.
    // A program starts or stops using the channel's device; only a device that exists (channel
    // visible, driver installed) can be put in use.
    hal::Status setInUse(int channel, bool inUse);
    // A Level signal takes any finite level >= 0. Levels follow the signal, gain and mute only.
    hal::Status setSignal(int channel, Signal signal);
    // The device's rate changed from the device side: any positive finite value is taken.
    hal::Status setDeviceRate(int channel, double hz);
    // Removing makes the plug-in and the devices vanish; every channel keeps all it had (in use
    // too), and installing brings the same objects back.
    void setInstalled(bool installed);
    bool installed() const { return installed_; }
    // The property fails with `status` on get and/or set, as an older driver would, on every
    // object that has it. Neither get nor set, or status 0, clears the fault.
    void setFault(std::uint32_t selector, bool onGet, bool onSet, hal::Status status);
    void clearFault(std::uint32_t selector);
    // Gets of the property answer exactly `value` (an odd driver: short, long or wrongly typed
    // arrays, non-finite numbers), with status 0, wherever the property exists; nullopt restores
    // the real answer. A fault takes precedence. Levels reached meanwhile wait for the next real
    // read.
    void setAnswer(std::uint32_t selector, std::optional<hal::Value> value);
    // Channels 1 to 3 in use with moving programme material.
    void startDemo();

    // Every set received, answered or refused, oldest first. A long-running server keeps the
    // most recent 100,000 (and at most about 64 MiB of values); seq numbers show any gap.
    const std::vector<WriteRecord>& writes() const { return writes_; }
    // Channel 1..16; any other number gives a default channel.
    const Channel& channel(int number) const;
    // {"installed": bool, "channels": [16 x {"channel", "name", "visible", "gain", "mute", "rate",
    //  "inUse", "signal"}]}. "gain" in dB and "rate" in Hz as numbers; "signal" is the level
    //  as a number, "demo" or "off".
    nlohmann::json state() const;

    // What survives a restart: names, visibility, gains, mutes, rates.
    // {"version": 1, "channels": [16 x {"name", "visible", "gain", "mute", "rate"}]}
    nlohmann::json persistent() const;
    // Takes what it can from a persisted object; false when it is not one. Entry k is channel
    // k + 1; a field of the wrong type, a non-finite number, a gain beyond a float, a rate <= 0
    // or a name that is not UTF-8 is ignored, and a channel in use stays visible. Afterwards
    // unsaved() tells whether the driver now holds anything other than `persisted`.
    bool restore(const nlohmann::json& persisted);
    // True after a change of persistent state (not after reads, refused or no-op sets), until
    // markSaved().
    bool unsaved() const { return unsaved_; }
    void markSaved() { unsaved_ = false; }

    // True when `value` has the shape persistent() produces: an object with a "channels" array.
    static bool isStateObject(const nlohmann::json& value);

  private:
    enum class Kind { None, System, PlugIn, Device };
    struct Target {
        Kind kind = Kind::None;
        int index = -1;  // channel index 0..15 for a device
    };
    struct Fault {
        bool onGet = false;
        bool onSet = false;
        hal::Status status = 0;
    };
    // The post-fader peak a channel has reached since the last levels read, up to `since`; the
    // settings in force from `since` on are folded in when they change or when levels are read.
    struct Meter {
        double held = 0.0;
        Clock::time_point since;
    };

    Target resolve(hal::ObjectId object) const;
    static bool hasSelector(Kind kind, std::uint32_t selector);
    hal::Status check(hal::ObjectId object, const hal::Address& address, Target& target) const;

    hal::Status getSystem(std::uint32_t selector, const std::optional<hal::Value>& qualifier,
                          hal::Value& out) const;
    hal::Status getPlugIn(std::uint32_t selector, hal::Value& out);
    hal::Status getDevice(int index, std::uint32_t selector, hal::Value& out) const;
    hal::Status setPlugIn(std::uint32_t selector, const hal::Value& value);
    hal::Status setDevice(int index, std::uint32_t selector, const hal::Value& value);
    void record(hal::ObjectId object, std::uint32_t selector, const hal::Value& value,
                hal::Status status);

    // Levels.
    hal::Array takeLevels();
    double peakSince(int index, Clock::time_point from, Clock::time_point to) const;
    void closeMeter(int index);  // call before a change of the channel's signal, gain or mute
    void setGain(int index, float gainDb);
    void setMute(int index, bool mute);
    bool deviceExists(int index) const;

    Now now_;
    Clock::time_point epoch_;  // the demo programme's time zero
    bool installed_ = true;
    bool unsaved_ = false;
    std::vector<Channel> channels_;
    std::vector<Meter> meters_;
    std::map<std::uint32_t, Fault> faults_;
    std::map<std::uint32_t, hal::Value> answers_;
    std::vector<WriteRecord> writes_;
    std::uint64_t nextSeq_ = 1;
    std::size_t journalBytes_ = 0;
};

}  // namespace tavrin::sim
