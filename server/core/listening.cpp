// Listening to a channel on an output device, as the audio objects carry it: three per-channel
// properties that read and set it, the outputs there are to choose from, and who uses a channel.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "core/driver.h"
#include "core/set_values.h"

namespace tavrin::core {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;

// The panel reads a process ID as a 32-bit number; one beyond it is as good as unknown.
hal::Number processNumber(const nlohmann::json& pid) {
    if (pid.is_number_integer()) {
        const auto value = pid.get<std::int64_t>();
        if (value > 0 && value <= std::numeric_limits<std::int32_t>::max()) {
            return hal::Number{static_cast<std::int32_t>(value)};
        }
    }
    return hal::Number{std::int32_t{0}};
}

}  // namespace

hal::Status Driver::setListening(std::uint32_t selector, const hal::Value& value) {
    // Each entry a set carries changes one field of that channel's listening.
    const auto apply = [this](const auto& entries, auto field) {
        if (!entries) {
            return st::kUnsupportedFormat;
        }
        for (std::size_t k = 0; k < entries->size(); ++k) {
            Listening listen = channels_[k].listen;
            listen.*field = (*entries)[k];
            setListen(static_cast<int>(k), listen);
        }
        return st::kOk;
    };
    if (selector == sel::kListen) {
        return apply(flagsOf(value), &Listening::on);
    }
    if (selector == sel::kListenLevels) {
        return apply(floatsOf(value), &Listening::levelDb);
    }
    return apply(outputNamesOf(value), &Listening::output);
}

void Driver::setListen(int index, const Listening& listen) {
    Listening& current = channels_[static_cast<std::size_t>(index)].listen;
    // The listen level follows the fader's law and range, silence at the bottom included.
    const float levelDb = std::clamp(listen.levelDb, driver::kSilentGainDb, driver::kLoudestGainDb);
    const bool onChanged = current.on != listen.on;
    const bool levelChanged = current.levelDb != levelDb;
    const bool outputChanged = current.output != listen.output;
    current.on = listen.on;
    current.levelDb = levelDb;
    current.output = listen.output;
    unsaved_ = unsaved_ || onChanged || levelChanged || outputChanged;
    if (outputChanged) {
        changed(index, Setting::ListenOutput);
    }
    if (levelChanged) {
        changed(index, Setting::ListenLevel);
    }
    if (onChanged) {
        changed(index, Setting::Listen);
    }
}

hal::Array Driver::outputChoices() const {
    hal::Array choices;
    for (const Output& output : outputs()) {
        choices.emplace_back(output.name);
        choices.emplace_back(output.description);
    }
    return choices;
}

hal::Array Driver::usersArray(int index) const {
    hal::Array triples;
    for (const nlohmann::json& program : users(index)) {
        triples.emplace_back(program.value("name", std::string{}));
        triples.emplace_back(processNumber(program.value("pid", nlohmann::json{})));
        triples.emplace_back(program.value("direction", std::string{}));
    }
    return triples;
}

}  // namespace tavrin::core
