/*
 * Answers property gets and sets on the audio objects from one vector of channels. A get or set
 * first runs check(), which resolves the object ID and confirms the property, then asks the
 * injection hook, and only then goes to the code for that kind of object. Plug-in and device sets
 * are validated there before the per-setting setters compare, store, mark the state unsaved and
 * call changed(), so repeating a value triggers no hook. Changes from the device's side enter at
 * those same setters, below the checks and the journal. Public channel numbers start at 1, while
 * hooks and private methods take an index from 0.
 */
#include "core/driver.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/levels.h"
#include "core/set_values.h"

namespace tavrin::core {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;

bool validChannel(int number) {
    return number >= 1 && number <= driver::kChannels;
}

// Needs a number that validChannel() accepts: 1 gives 0 and 16 gives 15, but 0 would become -1 and
// wrap to a huge index.
std::size_t indexOf(int number) {
    return static_cast<std::size_t>(number - 1);
}

// Channel 3 gives "Tavrin_3". Lookups compare the whole text, so "Tavrin_03" names no device.
std::string deviceUid(int number) {
    return "Tavrin_" + std::to_string(number);
}

// The explicit std::int32_t fixes the type of the number as well as its value, since clients see
// both.
hal::Number int32Number(bool on) {
    return hal::Number{std::int32_t{on ? 1 : 0}};
}

bool isListening(std::uint32_t selector) {
    return selector == sel::kListen || selector == sel::kListenLevels ||
           selector == sel::kListenOutputs;
}

// The qualifier of a lookup on the system object: a string. A missing one is a qualifier of the
// wrong size for the property, one of another type a format the property does not take.
hal::Status qualifierText(const std::optional<hal::Value>& qualifier, const std::string*& text) {
    if (!qualifier) {
        return st::kBadSize;
    }
    // The pointer leads into the caller's qualifier, so it may be used only while that qualifier
    // lives.
    text = std::get_if<std::string>(&*qualifier);
    return text == nullptr ? st::kUnsupportedFormat : st::kOk;
}

}  // namespace

// The vector gets its full length here, and the getters and setters index it unchecked, so it must
// keep one entry per channel even while channels are hidden or the driver is removed.
Driver::Driver() : channels_(static_cast<std::size_t>(driver::kChannels)) {}

// ---- Objects and addresses -------------------------------------------------------------------

bool Driver::deviceExists(int index) const {
    // A hidden channel keeps its settings but has no device, and with the driver absent no channel
    // has one. The index must already be in range.
    return present() && channels_[static_cast<std::size_t>(index)].visible;
}

// Turns an object ID into what it stands for at this moment. The system object resolves even when
// the driver is absent, so a client can still look the plug-in up and learn that it is gone.
Driver::Target Driver::resolve(hal::ObjectId object) const {
    if (object == hal::kSystemObject) {
        return {Kind::System, -1};
    }
    if (object == kPlugInObject) {
        return present() ? Target{Kind::PlugIn, -1} : Target{};
    }
    // With kFirstDevice at 16, object 18 is index 2, channel 3; the first ID past the devices is
    // 32.
    if (object >= kFirstDevice && object < kFirstDevice + driver::kChannels) {
        const auto index = static_cast<int>(object - kFirstDevice);
        return deviceExists(index) ? Target{Kind::Device, index} : Target{};
    }
    return {};
}

// The one table of which object has which property, read-only ones included. The get and set code
// below relies on it: their last branches take whatever selector is left, so a selector added here
// needs a branch of its own there.
bool Driver::hasSelector(Kind kind, std::uint32_t selector) {
    switch (kind) {
        case Kind::System:
            return selector == sel::kPlugInForBundleId || selector == sel::kDeviceForUid;
        case Kind::PlugIn:
            return selector == sel::kNames || selector == sel::kVisible ||
                   selector == sel::kLevels || selector == sel::kGains || selector == sel::kMutes ||
                   isListening(selector) || selector == sel::kOutputChoices;
        case Kind::Device:
            return selector == sel::kRunningSomewhere || selector == sel::kNominalSampleRate ||
                   selector == sel::kUsers;
        case Kind::None:
            break;
    }
    return false;
}

// The object is judged before the property, so a device that has vanished answers kBadObject
// whatever the selector. On kUnknownProperty the target is already filled in.
hal::Status Driver::check(hal::ObjectId object, const hal::Address& address, Target& target) const {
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

hal::Status Driver::get(hal::ObjectId object, const hal::Address& address,
                        const std::optional<hal::Value>& qualifier, hal::Value& out) {
    Target target;
    if (const hal::Status s = check(object, address, target); s != st::kOk) {
        return s;
    }
    // Has to come before the real read: reading kLevels takes the peaks, and taking them only to
    // answer with an injected status would lose them.
    if (const std::optional<hal::Status> injected = injectedGet(address.selector, out)) {
        return *injected;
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
    // Not reached after a successful check(), which refuses Kind::None.
    return st::kBadObject;
}

hal::Status Driver::getSystem(std::uint32_t selector, const std::optional<hal::Value>& qualifier,
                              hal::Value& out) const {
    const std::string* text = nullptr;
    if (const hal::Status s = qualifierText(qualifier, text); s != st::kOk) {
        return s;
    }
    // A lookup that matches nothing still succeeds and gives kUnknownObject, so the caller must
    // look at the value and not only at the status.
    hal::ObjectId found = hal::kUnknownObject;
    if (selector == sel::kPlugInForBundleId) {
        if (present() && *text == driver::kBundleId) {
            found = kPlugInObject;
        }
    } else {
        // The UIDs differ by number, so at most one channel matches. "Tavrin_3" gives 16 + 2 = 18,
        // but only while channel 3 is visible.
        for (int n = 1; n <= driver::kChannels; ++n) {
            if (*text == deviceUid(n) && deviceExists(n - 1)) {
                found = kFirstDevice + static_cast<hal::ObjectId>(n - 1);
            }
        }
    }
    out = found;
    return st::kOk;
}

hal::Status Driver::getPlugIn(std::uint32_t selector, hal::Value& out) {
    // Levels are handled apart because reading them changes state, which is why this method is not
    // const.
    if (selector == sel::kLevels) {
        out = takeLevels();
        return st::kOk;
    }
    if (selector == sel::kOutputChoices) {
        out = outputChoices();
        return st::kOk;
    }
    hal::Array array;
    array.reserve(channels_.size());
    // Hidden channels are included, so entry k is channel k + 1 whatever is visible.
    for (const Channel& c : channels_) {
        if (selector == sel::kNames) {
            array.emplace_back(c.name);
        } else if (selector == sel::kVisible) {
            array.emplace_back(int32Number(c.visible));
        } else if (selector == sel::kGains) {
            array.emplace_back(hal::Number{c.gainDb});
        } else if (selector == sel::kMutes) {
            array.emplace_back(int32Number(c.mute));
        } else if (selector == sel::kListen) {
            array.emplace_back(int32Number(c.listen.on));
        } else if (selector == sel::kListenLevels) {
            array.emplace_back(hal::Number{c.listen.levelDb});
        } else {
            // Only kListenOutputs is left here, as hasSelector() admits no other selector.
            array.emplace_back(c.listen.output);
        }
    }
    out = std::move(array);
    return st::kOk;
}

hal::Status Driver::getDevice(int index, std::uint32_t selector, hal::Value& out) const {
    if (selector == sel::kRunningSomewhere) {
        // Sent as a UInt32, unlike the flags in the plug-in's arrays, which are Int32.
        out = std::uint32_t{inUse(index) ? 1U : 0U};
    } else if (selector == sel::kUsers) {
        out = usersArray(index);
    } else {
        // The remaining selector is kNominalSampleRate, whose value is a double, the same type
        // setDevice() demands.
        out = channels_[static_cast<std::size_t>(index)].rate;
    }
    return st::kOk;
}

// ---- Sets ------------------------------------------------------------------------------------

hal::Status Driver::set(hal::ObjectId object, const hal::Address& address,
                        const hal::Value& value) {
    Target target;
    // No path returns early from here on, so a set refused by check() or by the hook reaches the
    // journal too.
    hal::Status s = check(object, address, target);
    if (s == st::kOk) {
        if (const std::optional<hal::Status> injected = injectedSet(address.selector)) {
            s = *injected;
        } else if (target.kind == Kind::PlugIn) {
            s = setPlugIn(address.selector, value);
        } else if (target.kind == Kind::Device) {
            s = setDevice(target.index, address.selector, value);
        } else {
            s = st::kIllegalOperation;  // the lookups on the system object are read-only
        }
    }
    // Recorded last, when the status is known, and with the value as received: a gain that
    // setGain() clamps is passed on unclamped.
    journal_.record(object, address.selector, value, s);
    return s;
}

hal::Status Driver::setPlugIn(std::uint32_t selector, const hal::Value& value) {
    if (selector == sel::kLevels || selector == sel::kOutputChoices) {
        return st::kIllegalOperation;
    }
    if (isListening(selector)) {
        return setListening(selector, value);
    }
    if (selector == sel::kNames) {
        // The whole value is converted before the first channel is touched, so a refused set
        // changes nothing. The same holds for gains and flags below.
        const auto names = namesOf(value);
        if (!names) {
            return st::kUnsupportedFormat;
        }
        // Entry k goes to index k. The setters do not check the index, so the conversion must
        // yield no more entries than there are channels.
        for (std::size_t k = 0; k < names->size(); ++k) {
            setName(static_cast<int>(k), (*names)[k]);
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
    // Only kMutes and kVisible are left, and they share the flag format.
    const auto flags = flagsOf(value);
    if (!flags) {
        return st::kUnsupportedFormat;
    }
    for (std::size_t k = 0; k < flags->size(); ++k) {
        const auto index = static_cast<int>(k);
        if (selector == sel::kMutes) {
            setMute(index, (*flags)[k]);
        } else {
            // A channel some program is using stays visible; the set still succeeds, and the
            // caller sees the refusal by reading the flags back.
            setVisible(index, (*flags)[k] || inUse(index));
        }
    }
    return st::kOk;
}

hal::Status Driver::setDevice(int index, std::uint32_t selector, const hal::Value& value) {
    if (selector == sel::kRunningSomewhere || selector == sel::kUsers) {
        return st::kIllegalOperation;
    }
    const auto* hz = std::get_if<double>(&value);
    // The match is exact, with no rounding to a nearby rate; a NaN equals no entry and is refused.
    if (hz == nullptr || std::find(driver::kSampleRates.begin(), driver::kSampleRates.end(), *hz) ==
                             driver::kSampleRates.end()) {
        return st::kUnsupportedFormat;
    }
    setRate(index, *hz);
    return st::kOk;
}

void Driver::setName(int index, const std::string& name) {
    Channel& c = channels_[static_cast<std::size_t>(index)];
    if (c.name != name) {
        // The value is stored before changed() runs, because that hook reads the new one through
        // channel().
        c.name = name;
        unsaved_ = true;
        changed(index, Setting::Name);
    }
}

void Driver::setVisible(int index, bool visible) {
    Channel& c = channels_[static_cast<std::size_t>(index)];
    if (c.visible != visible) {
        c.visible = visible;
        unsaved_ = true;
        changed(index, Setting::Visible);
    }
}

void Driver::setGain(int index, float gainDb) {
    // Kept within what a fader can express: silence at the bottom, the fader's top above.
    gainDb = std::clamp(gainDb, driver::kSilentGainDb, driver::kLoudestGainDb);
    Channel& c = channels_[static_cast<std::size_t>(index)];
    // Compares the clamped gain, so asking for more than the top when already at the top is no
    // change.
    if (c.gainDb != gainDb) {
        // Must precede the store, so that the hook still finds the old gain in channel().
        changing(index);
        c.gainDb = gainDb;
        unsaved_ = true;
        changed(index, Setting::Gain);
    }
}

void Driver::setMute(int index, bool mute) {
    Channel& c = channels_[static_cast<std::size_t>(index)];
    if (c.mute != mute) {
        // As with the gain, the hook runs while the old mute is still in place.
        changing(index);
        c.mute = mute;
        unsaved_ = true;
        changed(index, Setting::Mute);
    }
}

// Does not judge the rate; each caller answers for it, setDevice() by the list and restore() by
// requiring a positive number.
void Driver::setRate(int index, double hz) {
    Channel& c = channels_[static_cast<std::size_t>(index)];
    if (c.rate != hz) {
        c.rate = hz;
        unsaved_ = true;
        changed(index, Setting::Rate);
    }
}

void Driver::changeRate(int index, double hz) {
    // Skips setDevice(), so neither its list of rates nor an injected set status applies.
    setRate(index, hz);
}

void Driver::changeGain(int index, float gainDb) {
    setGain(index, gainDb);
}

void Driver::changeMute(int index, bool mute) {
    setMute(index, mute);
}

// ---- Levels ----------------------------------------------------------------------------------

hal::Array Driver::takeLevels() {
    hal::Array levels;
    levels.reserve(channels_.size());
    for (std::size_t k = 0; k < channels_.size(); ++k) {
        // Each take covers the time since the previous one, so two clients polling levels share
        // the peaks: one sees only what came after the other's read.
        levels.emplace_back(hal::Number{reportedLevel(takePeak(static_cast<int>(k)))});
    }
    return levels;
}

// ---- Controls --------------------------------------------------------------------------------

void Driver::setInstalled(bool installed) {
    if (installed_ != installed) {
        // Stored before the hook runs, so present() already gives the new answer inside it.
        installed_ = installed;
        installedChanged();
    }
}

const Channel& Driver::channel(int number) const {
    // Static because the method returns a reference, which must outlive the call.
    static const Channel kNoChannel{};
    return validChannel(number) ? channels_[indexOf(number)] : kNoChannel;
}

bool Driver::isInUse(int number) const {
    // The range test comes first, since inUse() takes only an index from 0 to 15.
    return validChannel(number) && inUse(number - 1);
}

}  // namespace tavrin::core
