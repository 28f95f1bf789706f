#include "sim/simulated_driver.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "sim/levels.h"
#include "sim/set_values.h"

namespace tavrin::sim {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;

// The journal keeps the most recent writes within these bounds, so a server that runs for days
// under a busy panel does not grow without end; sequence numbers keep counting, so a reader sees
// where older records were dropped.
constexpr std::size_t kJournalMaxRecords = 100000;
constexpr std::size_t kJournalMaxBytes = std::size_t{64} << 20U;

bool validChannel(int number) {
    return number >= 1 && number <= driver::kChannels;
}

std::size_t indexOf(int number) {
    return static_cast<std::size_t>(number - 1);
}

std::string deviceUid(int number) {
    return "Tavrin_" + std::to_string(number);
}

hal::Number int32Number(bool on) {
    return hal::Number{std::int32_t{on ? 1 : 0}};
}

// The qualifier of a lookup on the system object: a string. A missing one is a qualifier of the
// wrong size for the property, one of another type a format the property does not take.
hal::Status qualifierText(const std::optional<hal::Value>& qualifier, const std::string*& text) {
    if (!qualifier) {
        return st::kBadSize;
    }
    text = std::get_if<std::string>(&*qualifier);
    return text == nullptr ? st::kUnsupportedFormat : st::kOk;
}

}  // namespace

SimulatedDriver::SimulatedDriver(Now now)
    : now_(now ? std::move(now) : Now(Clock::now)),
      epoch_(now_()),
      channels_(static_cast<std::size_t>(driver::kChannels)),
      meters_(static_cast<std::size_t>(driver::kChannels), Meter{0.0, epoch_}) {}

// ---- Objects and addresses -------------------------------------------------------------------

bool SimulatedDriver::deviceExists(int index) const {
    return installed_ && channels_[static_cast<std::size_t>(index)].visible;
}

SimulatedDriver::Target SimulatedDriver::resolve(hal::ObjectId object) const {
    if (object == hal::kSystemObject) {
        return {Kind::System, -1};
    }
    if (object == kPlugInObject) {
        return installed_ ? Target{Kind::PlugIn, -1} : Target{};
    }
    if (object >= kFirstDevice && object < kFirstDevice + driver::kChannels) {
        const auto index = static_cast<int>(object - kFirstDevice);
        return deviceExists(index) ? Target{Kind::Device, index} : Target{};
    }
    return {};
}

bool SimulatedDriver::hasSelector(Kind kind, std::uint32_t selector) {
    switch (kind) {
        case Kind::System:
            return selector == sel::kPlugInForBundleId || selector == sel::kDeviceForUid;
        case Kind::PlugIn:
            return selector == sel::kNames || selector == sel::kVisible ||
                   selector == sel::kLevels || selector == sel::kGains || selector == sel::kMutes;
        case Kind::Device:
            return selector == sel::kRunningSomewhere || selector == sel::kNominalSampleRate;
        case Kind::None:
            break;
    }
    return false;
}

hal::Status SimulatedDriver::check(hal::ObjectId object, const hal::Address& address,
                                   Target& target) const {
    target = resolve(object);
    if (target.kind == Kind::None) {
        return st::kBadObject;
    }
    if (!hasSelector(target.kind, address.selector) || address.scope != hal::kScopeGlobal ||
        address.element != hal::kElementMain) {
        return st::kUnknownProperty;
    }
    return st::kOk;
}

// ---- Gets ------------------------------------------------------------------------------------

hal::Status SimulatedDriver::get(hal::ObjectId object, const hal::Address& address,
                                 const std::optional<hal::Value>& qualifier, hal::Value& out) {
    Target target;
    if (const hal::Status s = check(object, address, target); s != st::kOk) {
        return s;
    }
    if (const auto fault = faults_.find(address.selector);
        fault != faults_.end() && fault->second.onGet) {
        return fault->second.status;
    }
    if (const auto answer = answers_.find(address.selector); answer != answers_.end()) {
        out = answer->second;
        return st::kOk;
    }
    switch (target.kind) {
        case Kind::System:
            return getSystem(address.selector, qualifier, out);
        case Kind::PlugIn:
            return getPlugIn(address.selector, out);
        case Kind::Device:
            return getDevice(target.index, address.selector, out);
        case Kind::None:
            break;
    }
    return st::kBadObject;
}

hal::Status SimulatedDriver::getSystem(std::uint32_t selector,
                                       const std::optional<hal::Value>& qualifier,
                                       hal::Value& out) const {
    const std::string* text = nullptr;
    if (const hal::Status s = qualifierText(qualifier, text); s != st::kOk) {
        return s;
    }
    hal::ObjectId found = hal::kUnknownObject;
    if (selector == sel::kPlugInForBundleId) {
        if (installed_ && *text == driver::kBundleId) {
            found = kPlugInObject;
        }
    } else {
        for (int n = 1; n <= driver::kChannels; ++n) {
            if (*text == deviceUid(n) && deviceExists(n - 1)) {
                found = kFirstDevice + static_cast<hal::ObjectId>(n - 1);
            }
        }
    }
    out = found;
    return st::kOk;
}

hal::Status SimulatedDriver::getPlugIn(std::uint32_t selector, hal::Value& out) {
    if (selector == sel::kLevels) {
        out = takeLevels();
        return st::kOk;
    }
    hal::Array array;
    array.reserve(channels_.size());
    for (const Channel& c : channels_) {
        if (selector == sel::kNames) {
            array.emplace_back(c.name);
        } else if (selector == sel::kVisible) {
            array.emplace_back(int32Number(c.visible));
        } else if (selector == sel::kGains) {
            array.emplace_back(hal::Number{c.gainDb});
        } else {
            array.emplace_back(int32Number(c.mute));
        }
    }
    out = std::move(array);
    return st::kOk;
}

hal::Status SimulatedDriver::getDevice(int index, std::uint32_t selector, hal::Value& out) const {
    const Channel& c = channels_[static_cast<std::size_t>(index)];
    if (selector == sel::kRunningSomewhere) {
        out = std::uint32_t{c.inUse ? 1U : 0U};
    } else {
        out = c.rate;
    }
    return st::kOk;
}

// ---- Sets ------------------------------------------------------------------------------------

hal::Status SimulatedDriver::set(hal::ObjectId object, const hal::Address& address,
                                 const hal::Value& value) {
    Target target;
    hal::Status s = check(object, address, target);
    if (s == st::kOk) {
        const auto fault = faults_.find(address.selector);
        if (fault != faults_.end() && fault->second.onSet) {
            s = fault->second.status;
        } else if (target.kind == Kind::PlugIn) {
            s = setPlugIn(address.selector, value);
        } else if (target.kind == Kind::Device) {
            s = setDevice(target.index, address.selector, value);
        } else {
            s = st::kIllegalOperation;  // the lookups on the system object are read-only
        }
    }
    record(object, address.selector, value, s);
    return s;
}

hal::Status SimulatedDriver::setPlugIn(std::uint32_t selector, const hal::Value& value) {
    if (selector == sel::kLevels) {
        return st::kIllegalOperation;
    }
    if (selector == sel::kNames) {
        const auto names = namesOf(value);
        if (!names) {
            return st::kUnsupportedFormat;
        }
        for (std::size_t k = 0; k < names->size(); ++k) {
            if (channels_[k].name != (*names)[k]) {
                channels_[k].name = (*names)[k];
                unsaved_ = true;
            }
        }
        return st::kOk;
    }
    if (selector == sel::kGains) {
        const auto gains = floatsOf(value);
        if (!gains) {
            return st::kUnsupportedFormat;
        }
        for (std::size_t k = 0; k < gains->size(); ++k) {
            setGain(static_cast<int>(k), (*gains)[k]);
        }
        return st::kOk;
    }
    const auto flags = flagsOf(value);
    if (!flags) {
        return st::kUnsupportedFormat;
    }
    for (std::size_t k = 0; k < flags->size(); ++k) {
        Channel& c = channels_[k];
        if (selector == sel::kMutes) {
            setMute(static_cast<int>(k), (*flags)[k]);
        } else {
            // A channel some program is using stays visible; the set still succeeds, and the
            // caller sees the refusal by reading the flags back.
            const bool visible = (*flags)[k] || c.inUse;
            if (c.visible != visible) {
                c.visible = visible;
                unsaved_ = true;
            }
        }
    }
    return st::kOk;
}

hal::Status SimulatedDriver::setDevice(int index, std::uint32_t selector, const hal::Value& value) {
    if (selector == sel::kRunningSomewhere) {
        return st::kIllegalOperation;
    }
    const auto* hz = std::get_if<double>(&value);
    if (hz == nullptr || std::find(driver::kSampleRates.begin(), driver::kSampleRates.end(), *hz) ==
                             driver::kSampleRates.end()) {
        return st::kUnsupportedFormat;
    }
    Channel& c = channels_[static_cast<std::size_t>(index)];
    if (c.rate != *hz) {
        c.rate = *hz;
        unsaved_ = true;
    }
    return st::kOk;
}

void SimulatedDriver::setGain(int index, float gainDb) {
    Channel& c = channels_[static_cast<std::size_t>(index)];
    if (c.gainDb != gainDb) {
        closeMeter(index);
        c.gainDb = gainDb;
        unsaved_ = true;
    }
}

void SimulatedDriver::setMute(int index, bool mute) {
    Channel& c = channels_[static_cast<std::size_t>(index)];
    if (c.mute != mute) {
        closeMeter(index);
        c.mute = mute;
        unsaved_ = true;
    }
}

void SimulatedDriver::record(hal::ObjectId object, std::uint32_t selector, const hal::Value& value,
                             hal::Status status) {
    writes_.push_back(WriteRecord{nextSeq_++, object, selector, value, status});
    journalBytes_ += approximateSize(value);
    if (writes_.size() <= kJournalMaxRecords && journalBytes_ <= kJournalMaxBytes) {
        return;
    }
    // Drop the oldest quarter at once, so that trimming costs little per write.
    const std::size_t drop = std::max<std::size_t>(writes_.size() / 4, 1);
    for (std::size_t k = 0; k < drop; ++k) {
        journalBytes_ -= approximateSize(writes_[k].value);
    }
    writes_.erase(writes_.begin(), writes_.begin() + static_cast<std::ptrdiff_t>(drop));
}

// ---- Levels ----------------------------------------------------------------------------------

double SimulatedDriver::peakSince(int index, Clock::time_point from, Clock::time_point to) const {
    const Channel& c = channels_[static_cast<std::size_t>(index)];
    const double factor = faderFactor(c.gainDb, c.mute);
    if (factor == 0.0 || c.signal.kind == Signal::Kind::Off) {
        return 0.0;
    }
    using Seconds = std::chrono::duration<double>;
    const double a = Seconds(from - epoch_).count();
    const double b = Seconds(std::max(from, to) - epoch_).count();
    const double peak = signalPeak(c.signal, index + 1, a, b);
    return peak <= 0.0 ? 0.0 : peak * factor;
}

void SimulatedDriver::closeMeter(int index) {
    Meter& m = meters_[static_cast<std::size_t>(index)];
    const Clock::time_point t = now_();
    m.held = std::max(m.held, peakSince(index, m.since, t));
    m.since = std::max(m.since, t);
}

hal::Array SimulatedDriver::takeLevels() {
    const Clock::time_point t = now_();
    hal::Array levels;
    levels.reserve(meters_.size());
    for (std::size_t k = 0; k < meters_.size(); ++k) {
        Meter& m = meters_[k];
        const double peak = std::max(m.held, peakSince(static_cast<int>(k), m.since, t));
        levels.emplace_back(hal::Number{reportedLevel(peak)});
        m = Meter{0.0, std::max(m.since, t)};
    }
    return levels;
}

// ---- Simulation controls ---------------------------------------------------------------------

hal::Status SimulatedDriver::setInUse(int channel, bool inUse) {
    if (!validChannel(channel)) {
        return st::kIllegalOperation;
    }
    Channel& c = channels_[indexOf(channel)];
    if (inUse && !deviceExists(channel - 1)) {
        return st::kIllegalOperation;  // no device for a program to open
    }
    c.inUse = inUse;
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
    if (signal.kind != Signal::Kind::Level) {
        signal.level = 0.0F;
    }
    closeMeter(channel - 1);
    channels_[indexOf(channel)].signal = signal;
    return st::kOk;
}

hal::Status SimulatedDriver::setDeviceRate(int channel, double hz) {
    if (!validChannel(channel)) {
        return st::kIllegalOperation;
    }
    if (!(std::isfinite(hz) && hz > 0.0)) {
        return st::kUnsupportedFormat;
    }
    Channel& c = channels_[indexOf(channel)];
    if (c.rate != hz) {
        c.rate = hz;
        unsaved_ = true;
    }
    return st::kOk;
}

void SimulatedDriver::setInstalled(bool installed) {
    installed_ = installed;
}

void SimulatedDriver::setFault(std::uint32_t selector, bool onGet, bool onSet, hal::Status status) {
    if (status == st::kOk || (!onGet && !onSet)) {
        clearFault(selector);
        return;
    }
    faults_[selector] = Fault{onGet, onSet, status};
}

void SimulatedDriver::clearFault(std::uint32_t selector) {
    faults_.erase(selector);
}

void SimulatedDriver::setAnswer(std::uint32_t selector, std::optional<hal::Value> value) {
    if (value) {
        answers_[selector] = std::move(*value);
    } else {
        answers_.erase(selector);
    }
}

void SimulatedDriver::startDemo() {
    for (int n = 1; n <= 3; ++n) {
        setInUse(n, true);
        setSignal(n, Signal{Signal::Kind::Demo, 0.0F});
    }
}

const Channel& SimulatedDriver::channel(int number) const {
    static const Channel kNoChannel{};
    return validChannel(number) ? channels_[indexOf(number)] : kNoChannel;
}

}  // namespace tavrin::sim
