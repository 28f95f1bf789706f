// A Tavrin driver as the stand-in server hosts it: the audio objects (system object, driver
// plug-in, one device per visible channel) answering the property calls as the real driver
// does, installing and removing it, the journal of writes (write_journal.h) and the state that
// survives a restart (driver_json.cpp).
//
// What makes a driver is its inner working: where the audio of a channel comes from, who uses a
// channel, what a changed gain or name does to the outside world. That part is the small
// interface at the bottom of the class, and two peers fill it in: the simulated driver (invented
// signals, programs played by tavrin-driverctl) and the PipeWire driver (real nodes and real
// audio). The daemon sees only this class, so it cannot tell which one it runs.
//
// Not thread-safe: the daemon calls it from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contract/hal.h"
#include "contract/properties.h"
#include "core/write_journal.h"

namespace tavrin::core {

// The object IDs the stand-in hands out. Channel n's device (n = 1..16) is kFirstDevice + n - 1.
inline constexpr hal::ObjectId kPlugInObject = 2;
inline constexpr hal::ObjectId kFirstDevice = 16;

// Hearing a channel on an output device: what its recorders get, at a level of its own.
struct Listening {
    bool on = false;
    float levelDb = 0.0F;
    std::string output;  // a device name; empty for the desktop's default output

    friend bool operator==(const Listening&, const Listening&) = default;
};

// What the panel sets on a channel, and what survives a restart.
struct Channel {
    std::string name;
    bool visible = true;
    float gainDb = 0.0F;
    bool mute = false;
    double rate = 48000.0;
    Listening listen;
};

// An output device a channel can be listened on.
struct Output {
    std::string name;         // what kListenOutputs names it by
    std::string description;  // what the desktop shows
};

class Simulation;

// Statuses beyond the contract's own: a lookup on the system object without a qualifier answers
// kBadSize, with a qualifier that is not a string kUnsupportedFormat.
class Driver : public hal::PropertyCalls {
  public:
    using Clock = std::chrono::steady_clock;

    enum class Setting { Name, Visible, Gain, Mute, Rate, Listen, ListenLevel, ListenOutput };

    Driver();
    ~Driver() override = default;
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    Driver(Driver&&) = delete;
    Driver& operator=(Driver&&) = delete;

    hal::Status get(hal::ObjectId object, const hal::Address& address,
                    const std::optional<hal::Value>& qualifier, hal::Value& out) final;
    hal::Status set(hal::ObjectId object, const hal::Address& address,
                    const hal::Value& value) final;

    // Removing makes the plug-in and the devices vanish; every channel keeps all it had, and
    // installing brings the same objects back.
    void setInstalled(bool installed);
    bool installed() const { return installed_; }
    // The plug-in exists: installed, and the driver's audio system is there.
    bool present() const { return installed_ && running(); }
    // Every set received, answered or refused, oldest first (see WriteJournal).
    const std::vector<WriteRecord>& writes() const { return journal_.records(); }
    // Channel 1..16; any other number gives a default channel.
    const Channel& channel(int number) const;
    // Channel 1..16 is in use by some program (false for any other number).
    bool isInUse(int number) const;
    // {"driver": kind(), "installed": bool, "running": bool, "channels": [16 x {"channel",
    //  "name", "visible", "gain", "mute", "rate", "inUse", ...}]}. "gain" in dB and "rate" in Hz
    //  as numbers; each driver may add fields of its own to a channel.
    nlohmann::json state() const;
    // The programs using channel `number` (1..16), or every channel's when it is empty:
    // [{"channel", "programs": [{"name", "pid" (null when unknown), "direction": "plays" or
    // "records"}]}]; empty programs for a driver that cannot tell.
    [[nodiscard]] nlohmann::json who(std::optional<int> number) const;

    // What survives a restart: names, visibility, gains, mutes, rates, listening.
    // {"version": 1, "channels": [16 x {"name", "visible", "gain", "mute", "rate", "listen",
    //  "listenLevel", "listenTo"}]}; a file without the last three restores them as off, 0 dB
    //  and the default output.
    nlohmann::json persistent() const;
    // Takes what it can from a persisted object; false when it is not one. Entry k is channel
    // k + 1; a field of the wrong type, a non-finite number, a gain beyond a float, a rate <= 0
    // or a name a set would refuse (not UTF-8, too long, a control character in it) is ignored,
    // and a channel in use stays visible. Afterwards unsaved() tells whether the driver now holds
    // anything other than `persisted`.
    bool restore(const nlohmann::json& persisted);
    // True after a change of persistent state (not after reads, refused or no-op sets), until
    // markSaved().
    bool unsaved() const { return unsaved_; }
    void markSaved() { unsaved_ = false; }

    // True when `value` has the shape persistent() produces: an object with a "channels" array.
    static bool isStateObject(const nlohmann::json& value);

    // "simulated" or "pipewire": for people reading `state`, never for the daemon to branch on.
    virtual const char* kind() const = 0;
    // The controls that play the rest of the machine; null for a driver that follows real
    // programs instead.
    virtual Simulation* simulation() { return nullptr; }

    // A driver with an event loop of its own (an audio server's connection) hands the daemon a
    // descriptor to poll and a time to be woken at; the daemon calls serviceEvents() when the
    // descriptor is readable or the time has come, and after every request.
    virtual int eventFd() const { return -1; }
    virtual std::optional<Clock::time_point> wakeAt() const { return std::nullopt; }
    virtual void serviceEvents() {}

  protected:
    // Changes that come from the device's side, not from a client: saved like any change, but
    // not in the journal of writes. A rate may be any positive one, unlike the four the property
    // takes; a gain is held within the fader's range as a set's is.
    void changeRate(int index, double hz);
    void changeGain(int index, float gainDb);
    void changeMute(int index, bool mute);

  private:
    // ---- The inner working each driver brings ----
    // Its audio system is there (a server it connects to may go away).
    virtual bool running() const { return true; }
    // Some program plays into or records from channel `index` (0..15).
    virtual bool inUse(int index) const = 0;
    // The post-fader peak of the channel since the previous take, linear (1.0 = full scale).
    virtual double takePeak(int index) = 0;
    // The channel's gain or mute is about to change.
    virtual void changing(int /*index*/) {}
    // A setting of the channel changed; channel(index + 1) holds the new value.
    virtual void changed(int /*index*/, Setting /*setting*/) {}
    // The driver was installed or removed.
    virtual void installedChanged() {}
    // Fields of the driver's own for the channel's entry in state().
    virtual void describe(int /*index*/, nlohmann::json& /*entry*/) const {}
    // The programs using channel `index` (0..15), as who() lists them.
    [[nodiscard]] virtual nlohmann::json users(int /*index*/) const {
        return nlohmann::json::array();
    }
    // The output devices there are to listen on now, none of them a channel's own.
    [[nodiscard]] virtual std::vector<Output> outputs() const { return {}; }
    // What a get of the property answers instead of the audio objects, on an object that has
    // it (a driver playing an older or odd one): a status, with `out` filled when it is 0; empty
    // for the real answer. Levels reached meanwhile wait for the next real read.
    virtual std::optional<hal::Status> injectedGet(std::uint32_t /*selector*/,
                                                   hal::Value& /*out*/) const {
        return std::nullopt;
    }
    // The status a set of the property fails with before the audio objects see it, on an object
    // that has it; empty when the set goes through. The journal records it as any refused set.
    virtual std::optional<hal::Status> injectedSet(std::uint32_t /*selector*/) const {
        return std::nullopt;
    }

    enum class Kind { None, System, PlugIn, Device };
    struct Target {
        Kind kind = Kind::None;
        int index = -1;  // channel index 0..15 for a device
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

    hal::Array takeLevels();
    void setName(int index, const std::string& name);
    void setVisible(int index, bool visible);
    void setGain(int index, float gainDb);
    void setMute(int index, bool mute);
    void setRate(int index, double hz);
    void setListen(int index, const Listening& listen);
    void restoreListening(int index, const nlohmann::json& entry);
    hal::Status setListening(std::uint32_t selector, const hal::Value& value);
    [[nodiscard]] hal::Array outputChoices() const;
    [[nodiscard]] hal::Array usersArray(int index) const;
    bool deviceExists(int index) const;

    bool installed_ = true;
    bool unsaved_ = false;
    std::vector<Channel> channels_;
    WriteJournal journal_;
};

}  // namespace tavrin::core
