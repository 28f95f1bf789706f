/*
 * Plays the rest of the machine for the simulated driver: it keeps, per channel, who uses it, what
 * signal it carries and the peak its meter has gathered. The control methods check their
 * arguments, answer with a status and then change that state, which the overrides report back.
 * Metering works on intervals rather than ticks: a peak is computed from the signal, gain and mute
 * in force, so the running interval has to be closed before one of them changes. Control methods
 * count channels from 1, while the stored state is indexed from 0.
 */
#include "sim/simulated_driver.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/float_json.h"
#include "core/levels.h"
#include "core/set_values.h"
#include "sim/signal_peak.h"

namespace tavrin::sim {
namespace {

namespace st = hal::status;

// Guards the `number - 1` indexing below, which has no bounds check of its own.
bool validChannel(int number) {
    return number >= 1 && number <= driver::kChannels;
}

// A constant level becomes a number, the other kinds a word.
nlohmann::json signalJson(const Signal& signal) {
    switch (signal.kind) {
        case Signal::Kind::Level:
            return core::floatJson(signal.level);
        case Signal::Kind::Demo:
            return "demo";
        case Signal::Kind::Off:
            break;
    }
    return "off";
}

// A name as the driver takes a channel's (valid UTF-8, bounded, no control character) and not
// empty: what programs and devices are known by.
bool acceptableLabel(const std::string& text) {
    return !text.empty() && core::acceptableName(text);
}

}  // namespace

std::vector<Output> SimulatedDriver::inventedOutputs() {
    return {{"speakers", "Built-in speakers"}, {"headphones", "USB headphones"}};
}

// `epoch_` is read from `now_`, so `now_` must stay declared before it in the class. An empty
// function falls back to the real clock.
SimulatedDriver::SimulatedDriver(Now now)
    : now_(now ? std::move(now) : Now(Clock::now)), epoch_(now_()), outputs_(inventedOutputs()) {
    // Without this the first interval would start at the clock's own zero instead of at second 0
    // of the programme.
    for (Simulated& s : channels_) {
        s.meter.since = epoch_;
    }
}

SimulatedDriver::Simulated& SimulatedDriver::at(int index) {
    return channels_[static_cast<std::size_t>(index)];
}

const SimulatedDriver::Simulated& SimulatedDriver::at(int index) const {
    return channels_[static_cast<std::size_t>(index)];
}

bool SimulatedDriver::inUse(int index) const {
    return at(index).inUse || !at(index).programs.empty();
}

nlohmann::json SimulatedDriver::users(int index) const {
    nlohmann::json listed = nlohmann::json::array();
    // Two passes put players before recorders and keep the starting order within each: recorder A,
    // player B, player C are listed B, C, A.
    for (const bool players : {true, false}) {
        for (const Program& p : at(index).programs) {
            if (p.plays == players) {
                listed.push_back({{"name", p.name},
                                  {"pid", p.pid ? nlohmann::json(*p.pid) : nlohmann::json()},
                                  {"direction", p.plays ? driver::kPlays : driver::kRecords}});
            }
        }
    }
    return listed;
}

void SimulatedDriver::describe(int index, nlohmann::json& entry) const {
    entry["signal"] = signalJson(at(index).signal);
}

Signal SimulatedDriver::signal(int number) const {
    return validChannel(number) ? at(number - 1).signal : Signal{};
}

// ---- Levels ----------------------------------------------------------------------------------

double SimulatedDriver::peakSince(int index, Clock::time_point from, Clock::time_point to) const {
    const Channel& c = channel(index + 1);
    const Signal& signal = at(index).signal;
    const double factor = core::faderFactor(c.gainDb, c.mute);
    // A silent channel needs no sampling of its signal.
    if (factor == 0.0 || signal.kind == Signal::Kind::Off) {
        return 0.0;
    }
    using Seconds = std::chrono::duration<double>;
    const double a = Seconds(from - epoch_).count();
    // A clock that reads earlier than `from` gives an interval of a single instant, never a
    // reversed one.
    const double b = Seconds(std::max(from, to) - epoch_).count();
    const double peak = signalPeak(signal, index + 1, a, b);
    // A source peak of 0.5 under a factor of 0.1 gives 0.05.
    return peak <= 0.0 ? 0.0 : peak * factor;
}

// Folds the time since the last close into `held` at the present settings. With `held` 0.3 and a
// peak of 0.8 between seconds 2 and 5, a mute at second 5 leaves `held` 0.8 and `since` 5, so the
// next read still reports 0.8.
void SimulatedDriver::closeMeter(int index) {
    Meter& m = at(index).meter;
    const Clock::time_point t = now_();
    m.held = std::max(m.held, peakSince(index, m.since, t));
    // `since` never moves back, so time already counted is not measured again.
    m.since = std::max(m.since, t);
}

// Reads the gain and mute as they stand, so it must run before new values are stored.
void SimulatedDriver::changing(int index) {
    closeMeter(index);
}

// Reading empties the meter: the next read covers only what follows this one.
double SimulatedDriver::takePeak(int index) {
    Meter& m = at(index).meter;
    const Clock::time_point t = now_();
    const double peak = std::max(m.held, peakSince(index, m.since, t));
    m = Meter{0.0, std::max(m.since, t)};
    return peak;
}

// ---- Simulation controls ---------------------------------------------------------------------

bool SimulatedDriver::openable(int channel) const {
    return present() && this->channel(channel).visible;
}

hal::Status SimulatedDriver::setInUse(int channel, bool inUse) {
    if (!validChannel(channel)) {
        return st::kIllegalOperation;
    }
    // Only taking a channel into use needs its device; releasing one works even when it is hidden.
    if (inUse && !openable(channel)) {
        return st::kIllegalOperation;  // no device for a program to open
    }
    at(channel - 1).inUse = inUse;
    // Named programs alone keep a channel in use, so they have to go too.
    if (!inUse) {
        at(channel - 1).programs.clear();
    }
    return st::kOk;
}

hal::Status SimulatedDriver::startProgram(int channel, const Program& program) {
    if (!validChannel(channel)) {
        return st::kIllegalOperation;
    }
    if (!acceptableLabel(program.name) || (program.pid && *program.pid <= 0)) {
        return st::kUnsupportedFormat;
    }
    if (!openable(channel)) {
        return st::kIllegalOperation;
    }
    std::vector<Program>& programs = at(channel - 1).programs;
    // Starting an equal program twice keeps one entry and still succeeds.
    if (std::find(programs.begin(), programs.end(), program) == programs.end()) {
        programs.push_back(program);
    }
    return st::kOk;
}

hal::Status SimulatedDriver::stopProgram(int channel, const std::string& name) {
    if (!validChannel(channel)) {
        return st::kIllegalOperation;
    }
    // Removes every entry of that name; an unknown name is no error. A use set through `setInUse`
    // stays.
    std::erase_if(at(channel - 1).programs, [&name](const Program& p) { return p.name == name; });
    return st::kOk;
}

hal::Status SimulatedDriver::addOutput(const Output& output) {
    if (!acceptableLabel(output.name) || core::isChannelDeviceName(output.name) ||
        !acceptableLabel(output.description)) {
        return st::kUnsupportedFormat;
    }
    // Names are unique: adding a known one changes its description and keeps its place in the
    // list.
    const auto same = std::find_if(outputs_.begin(), outputs_.end(),
                                   [&output](const Output& o) { return o.name == output.name; });
    if (same != outputs_.end()) {
        same->description = output.description;
    } else {
        outputs_.push_back(output);
    }
    return st::kOk;
}

hal::Status SimulatedDriver::removeOutput(const std::string& name) {
    std::erase_if(outputs_, [&name](const Output& o) { return o.name == name; });
    return st::kOk;
}

hal::Status SimulatedDriver::setSignal(int channel, Signal signal) {
    if (!validChannel(channel)) {
        return st::kIllegalOperation;
    }
    if (signal.kind == Signal::Kind::Level &&
        !(std::isfinite(signal.level) && signal.level >= 0.0F)) {
        return st::kUnsupportedFormat;
    }
    // The level means nothing for the other kinds, so none is kept.
    if (signal.kind != Signal::Kind::Level) {
        signal.level = 0.0F;
    }
    // Must come before the assignment, or the time already elapsed would be measured with the new
    // signal.
    closeMeter(channel - 1);
    at(channel - 1).signal = signal;
    return st::kOk;
}

hal::Status SimulatedDriver::setDeviceRate(int channel, double hz) {
    if (!validChannel(channel)) {
        return st::kIllegalOperation;
    }
    if (!(std::isfinite(hz) && hz > 0.0)) {
        return st::kUnsupportedFormat;
    }
    changeRate(channel - 1, hz);
    return st::kOk;
}

// A channel that cannot be opened is not marked in use but still gets the signal, since
// `setSignal` checks only the number.
void SimulatedDriver::startDemo() {
    for (int n = 1; n <= 3; ++n) {
        setInUse(n, true);
        setSignal(n, Signal{Signal::Kind::Demo, 0.0F});
    }
}

}  // namespace tavrin::sim
