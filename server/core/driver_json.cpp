// The driver's state as JSON: what `state` shows, and what the state file keeps across restarts.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/driver.h"
#include "core/float_json.h"
#include "core/set_values.h"

namespace tavrin::core {

using nlohmann::json;

// Writes the shortest decimal text that reads back as the same float, then parses it as a double.
// A gain of 0.1F thus shows as 0.1, where a plain cast would show 0.10000000149011612.
json floatJson(float value) {
    char text[32];
    // The last byte is held back for the terminator that strtod() needs and to_chars() does not
    // write.
    const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, value);
    if (ec != std::errc{}) {
        return static_cast<double>(value);
    }
    *end = '\0';
    return std::strtod(text, nullptr);
}

namespace {

// Accepts JSON integers as well as fractions, so -6 and -6.0 both give -6.0; null, strings and
// booleans give nothing.
std::optional<double> finiteJsonNumber(const json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double v = value.get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

json Driver::state() const {
    json channels = json::array();
    // Hidden channels are listed too, and the list stays full when the driver is removed.
    for (int n = 1; n <= driver::kChannels; ++n) {
        const Channel& c = channel(n);
        channels.push_back({{"channel", n},
                            {"name", c.name},
                            {"visible", c.visible},
                            {"gain", floatJson(c.gainDb)},
                            {"mute", c.mute},
                            {"rate", c.rate},
                            {"listen", c.listen.on},
                            {"listenLevel", floatJson(c.listen.levelDb)},
                            {"listenTo", c.listen.output},
                            {"inUse", isInUse(n)}});
        // Runs on the entry already in the array, after the common fields, so a driver's own field
        // with the same name would replace one of them.
        describe(n - 1, channels.back());
    }
    return {{"driver", kind()},
            {"installed", installed_},
            {"running", running()},
            {"channels", std::move(channels)}};
}

// A number outside 1..16 matches no channel and gives an empty array, not an error.
json Driver::who(std::optional<int> number) const {
    json channels = json::array();
    for (int n = 1; n <= driver::kChannels; ++n) {
        if (!number || *number == n) {
            channels.push_back({{"channel", n}, {"programs", users(n - 1)}});
        }
    }
    return channels;
}

// restore() compares this result with the object it was given, so adding or renaming a key makes
// older files count as unsaved.
json Driver::persistent() const {
    json channels = json::array();
    for (const Channel& c : channels_) {
        channels.push_back({{"name", c.name},
                            {"visible", c.visible},
                            {"gain", floatJson(c.gainDb)},
                            {"mute", c.mute},
                            {"rate", c.rate},
                            {"listen", c.listen.on},
                            {"listenLevel", floatJson(c.listen.levelDb)},
                            {"listenTo", c.listen.output}});
    }
    // restore() never reads the version by itself, but its closing comparison covers it: a file
    // with another version is still loaded, then marked unsaved.
    return {{"version", 1}, {"channels", std::move(channels)}};
}

bool Driver::isStateObject(const json& value) {
    if (!value.is_object()) {
        return false;
    }
    const auto channels = value.find("channels");
    // The length is not checked, so an empty array passes and restores nothing.
    return channels != value.end() && channels->is_array();
}

void Driver::restoreListening(int index, const json& entry) {
    // Starts from what the channel holds, so a missing or unusable field keeps its present value,
    // and the fields are then applied in a single setListen().
    Listening listen = channels_[static_cast<std::size_t>(index)].listen;
    if (const auto it = entry.find("listen"); it != entry.end() && it->is_boolean()) {
        listen.on = it->get<bool>();
    }
    if (const auto it = entry.find("listenLevel"); it != entry.end()) {
        if (const auto v = finiteJsonNumber(*it)) {
            if (const auto level = finiteFloat(*v)) {
                listen.levelDb = *level;
            }
        }
    }
    if (const auto it = entry.find("listenTo"); it != entry.end() && it->is_string()) {
        // Wrapped as an array of one to pass through the same conversion that takes arrays of
        // output names; a refused name leaves the output as it was.
        const std::optional<std::vector<std::string>> output =
            outputNamesOf(hal::Array{it->get<std::string>()});
        if (output) {
            listen.output = output->front();
        }
    }
    setListen(index, listen);
}

// The setters mark each change as unsaved on the way, but the closing comparison overwrites that
// mark.
bool Driver::restore(const json& persisted) {
    if (!isStateObject(persisted)) {
        return false;
    }
    const json& entries = *persisted.find("channels");
    // Of 20 entries the last 4 are ignored; with only 3, channels 4 to 16 stay as they are.
    const std::size_t count = std::min(entries.size(), channels_.size());
    for (std::size_t k = 0; k < count; ++k) {
        const json& e = entries[k];
        if (!e.is_object()) {
            // An entry that is no object is passed over but still counts, so later entries keep
            // their channels.
            continue;
        }
        const auto index = static_cast<int>(k);
        if (const auto it = e.find("name"); it != e.end() && it->is_string()) {
            const auto& name = it->get_ref<const std::string&>();
            if (acceptableName(name)) {
                setName(index, name);
            }
        }
        if (const auto it = e.find("visible"); it != e.end() && it->is_boolean()) {
            setVisible(index, it->get<bool>() || inUse(index));
        }
        if (const auto it = e.find("gain"); it != e.end()) {
            if (const auto v = finiteJsonNumber(*it)) {
                if (const auto gain = finiteFloat(*v)) {
                    // setGain() clamps, so a gain outside the fader's range is stored changed and
                    // leaves the state unsaved.
                    setGain(index, *gain);
                }
            }
        }
        if (const auto it = e.find("mute"); it != e.end() && it->is_boolean()) {
            setMute(index, it->get<bool>());
        }
        if (const auto it = e.find("rate"); it != e.end()) {
            // Not held to the property's list of rates, because changeRate() may have stored
            // another one.
            if (const auto v = finiteJsonNumber(*it); v && *v > 0.0) {
                setRate(index, *v);
            }
        }
        restoreListening(index, e);
    }
    // What the driver now holds needs saving only where it differs from what it was given.
    unsaved_ = persistent() != persisted;
    return true;
}

}  // namespace tavrin::core
