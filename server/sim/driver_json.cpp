// The driver's state as JSON: what `state` shows, and what the state file keeps across restarts.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "sim/set_values.h"
#include "sim/simulated_driver.h"

namespace tavrin::sim {
namespace {

using nlohmann::json;

// A float as the shortest decimal that reads back as the same float, so that a gain set as
// -6.3 shows and is saved as -6.3 rather than as its double expansion.
json floatJson(float value) {
    char text[32];
    // One byte is held back because to_chars() writes no terminator and strtod() needs one.
    const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, value);
    if (ec != std::errc{}) {
        return static_cast<double>(value);
    }
    *end = '\0';
    // Reading the short text back gives the double nearest to -6.3, whereas casting the float
    // would give about -6.30000019.
    return std::strtod(text, nullptr);
}

// A fixed level is a JSON number and the other kinds are words, so a reader can tell them apart by
// type.
json signalJson(const Signal& signal) {
    switch (signal.kind) {
        case Signal::Kind::Level:
            return floatJson(signal.level);
        case Signal::Kind::Demo:
            return "demo";
        case Signal::Kind::Off:
            break;
    }
    return "off";
}

std::optional<double> finiteJsonNumber(const json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double v = value.get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

// Channels are numbered from 1 here, and the entries include the live inUse and signal values that
// persistent() leaves out.
json SimulatedDriver::state() const {
    json channels = json::array();
    for (int n = 1; n <= driver::kChannels; ++n) {
        const Channel& c = channel(n);
        channels.push_back({{"channel", n},
                            {"name", c.name},
                            {"visible", c.visible},
                            {"gain", floatJson(c.gainDb)},
                            {"mute", c.mute},
                            {"rate", c.rate},
                            {"inUse", c.inUse},
                            {"signal", signalJson(c.signal)}});
    }
    return {{"installed", installed_}, {"channels", std::move(channels)}};
}

// Entries carry no channel number: their position in the array identifies the channel, and
// restore() relies on that order.
json SimulatedDriver::persistent() const {
    json channels = json::array();
    for (const Channel& c : channels_) {
        channels.push_back({{"name", c.name},
                            {"visible", c.visible},
                            {"gain", floatJson(c.gainDb)},
                            {"mute", c.mute},
                            {"rate", c.rate}});
    }
    return {{"version", 1}, {"channels", std::move(channels)}};
}

// Checks the outer shape only; restore() judges the entries one by one.
bool SimulatedDriver::isStateObject(const json& value) {
    if (!value.is_object()) {
        return false;
    }
    const auto channels = value.find("channels");
    return channels != value.end() && channels->is_array();
}

// Takes over whatever is usable, field by field: a missing or wrongly typed field keeps the
// channel's present value, so one bad entry does not cost the others. False comes back only for a
// wrong outer shape, before anything has changed; true does not mean that every entry was used.
bool SimulatedDriver::restore(const json& persisted) {
    if (!isStateObject(persisted)) {
        return false;
    }
    const json& entries = *persisted.find("channels");
    // Surplus entries are ignored, and channels past the end of a short list keep what they have.
    const std::size_t count = std::min(entries.size(), channels_.size());
    for (std::size_t k = 0; k < count; ++k) {
        const json& e = entries[k];
        if (!e.is_object()) {
            continue;
        }
        Channel& c = channels_[k];
        const auto index = static_cast<int>(k);
        if (const auto it = e.find("name"); it != e.end() && it->is_string()) {
            const auto& name = it->get_ref<const std::string&>();
            // The JSON library by default throws when it writes out a string that is not valid
            // UTF-8, so such a name must not get into the state.
            if (validUtf8(name)) {
                c.name = name;
            }
        }
        if (const auto it = e.find("visible"); it != e.end() && it->is_boolean()) {
            // A channel in use stays visible even when it was saved as hidden.
            c.visible = it->get<bool>() || c.inUse;
        }
        if (const auto it = e.find("gain"); it != e.end()) {
            if (const auto v = finiteJsonNumber(*it)) {
                if (const auto gain = finiteFloat(*v); gain && *gain != c.gainDb) {
                    // closeMeter() runs while the old gain is still in place, and an unchanged
                    // gain skips both steps. The mute below follows the same order.
                    closeMeter(index);
                    c.gainDb = *gain;
                }
            }
        }
        if (const auto it = e.find("mute");
            it != e.end() && it->is_boolean() && it->get<bool>() != c.mute) {
            closeMeter(index);
            c.mute = it->get<bool>();
        }
        if (const auto it = e.find("rate"); it != e.end()) {
            // A zero or negative rate is dropped and the present one stays.
            if (const auto v = finiteJsonNumber(*it); v && *v > 0.0) {
                c.rate = *v;
            }
        }
    }
    // What the driver now holds needs saving only where it differs from what it was given.
    unsaved_ = persistent() != persisted;
    return true;
}

}  // namespace tavrin::sim
