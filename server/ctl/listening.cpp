/*
 * Reads and changes one channel's listening, and lists the outputs to listen on. The driver holds
 * on/off, level and output as three arrays with one entry per channel, so a change to one channel
 * reads the whole array, replaces one entry and sends the array back. The command line is checked
 * in full before the first call to the server. Writes then go out one property at a time and stop
 * at the first failure, with the earlier ones left in place. After success the three properties
 * are read again, so the printed line shows what the driver holds and not what was asked.
 */
#include "listening.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "arguments.h"
#include "contract/properties.h"
#include "ctl.h"

namespace tavrin::ctl {
namespace {

namespace sel = driver::selector;
using nlohmann::json;

constexpr const char* kListenUsage = "listen N [on|off] [--to DEVICE|default] [--level DB]";

// An unset field leaves its property alone. The output needs that distinction most: unset means no
// change, while an empty string is a real choice, the default output.
struct Change {
    std::optional<bool> on;
    std::optional<std::string> output;
    std::optional<double> levelDb;
};

// What the command line asks of the channel's listening; false when it asks nothing sensible.
bool parseChange(const Args& args, Change& change) {
    // Starts at 1 because args[0] is the channel number. An option already taken fails its
    // branch's test and falls through to the refusal, so "listen 3 on off" is a usage error and
    // not a last-one-wins.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if ((word == "on" || word == "off") && !change.on) {
            change.on = word == "on";
        } else if (word == "--to" && i + 1 < args.size() && !change.output) {
            const std::string& device = args[++i];
            change.output = device == "default" ? std::string() : device;
        } else if (word == "--level" && i + 1 < args.size() && !change.levelDb) {
            // Text that is no finite number leaves levelDb unset, which would later read as "no
            // level given", so it has to be refused here.
            change.levelDb = parseFinite(args[++i]);
            if (!change.levelDb) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// The plug-in's per-channel array `selector`; empty, said, when it cannot be read.
std::optional<hal::Array> readArray(Context& ctx, hal::ObjectId plugIn, std::uint32_t selector,
                                    const char* what, int& rc) {
    hal::Value value;
    const hal::Status status = ctx.client.get(plugIn, hal::Address{selector}, std::nullopt, value);
    if (status != hal::status::kOk) {
        rc = callFailed(ctx, std::string("reading ") + what, status);
        return std::nullopt;
    }
    // Callers index the result with channel - 1 without a check of their own, so a value that is
    // no array, or has fewer than kChannels entries, must fail here.
    auto* array = std::get_if<hal::Array>(&value);
    if (array == nullptr || array->size() < static_cast<std::size_t>(driver::kChannels)) {
        rc = callFailed(ctx, std::string("reading ") + what, hal::status::kUnsupportedFormat,
                        "the driver answered something other than one entry per channel");
        return std::nullopt;
    }
    // Extra entries are cut off, so the array that writeEntry sends back has exactly kChannels of
    // them.
    array->resize(static_cast<std::size_t>(driver::kChannels));
    return std::move(*array);
}

// Entry `channel` of `selector` set to `entry`, the others as the driver holds them now.
int writeEntry(Context& ctx, hal::ObjectId plugIn, std::uint32_t selector, const char* what,
               int channel, hal::Entry entry) {
    int rc = kExitOk;
    std::optional<hal::Array> array = readArray(ctx, plugIn, selector, what, rc);
    if (!array) {
        return rc;
    }
    (*array)[static_cast<std::size_t>(channel - 1)] = std::move(entry);
    const hal::Status status = ctx.client.set(plugIn, hal::Address{selector}, *array);
    // For this property the status points to the chosen device, so the message says that instead
    // of the status's general words.
    if (status == hal::status::kUnsupportedFormat && selector == sel::kListenOutputs) {
        return callFailed(ctx, std::string("setting ") + what, status,
                          "not a device to listen on (a channel's own devices are not)");
    }
    return status == hal::status::kOk ? kExitOk
                                      : callFailed(ctx, std::string("setting ") + what, status);
}

// Widens whichever number type the entry holds to double. An entry that is not a number counts as
// 0.0, which the on/off field prints as false.
double numberOf(const hal::Entry& entry) {
    const auto* number = std::get_if<hal::Number>(&entry);
    return number == nullptr
               ? 0.0
               : std::visit([](auto v) { return static_cast<double>(v); }, number->value);
}

// Each read runs only if the one before it succeeded, so a failure is reported once, rc keeps its
// code, and a filled `outputs` means that all three arrays are there.
int printListening(Context& ctx, hal::ObjectId plugIn, int channel) {
    int rc = kExitOk;
    const auto on = readArray(ctx, plugIn, sel::kListen, "listening", rc);
    const auto levels =
        on ? readArray(ctx, plugIn, sel::kListenLevels, "listen levels", rc) : std::nullopt;
    const auto outputs =
        levels ? readArray(ctx, plugIn, sel::kListenOutputs, "listen outputs", rc) : std::nullopt;
    if (!outputs) {
        return rc;
    }
    const auto k = static_cast<std::size_t>(channel - 1);
    const auto* output = std::get_if<std::string>(&(*outputs)[k]);
    nlohmann::ordered_json line;
    line["channel"] = channel;
    line["on"] = numberOf((*on)[k]) != 0.0;
    line["level"] = numberOf((*levels)[k]);
    // The reverse of parseChange: the empty name becomes the word "default" again, as does an
    // entry that is not a string.
    line["to"] = output == nullptr || output->empty() ? std::string("default") : *output;
    ctx.out << text(line) << '\n';
    return kExitOk;
}

}  // namespace

int cmdListen(Context& ctx, const Args& args) {
    const std::optional<int> channel = args.empty() ? std::nullopt : parseChannel(args[0]);
    Change change;
    // The range test comes before any use of channel - 1 as an index. With the channel alone
    // parseChange has nothing to read and succeeds, so the command writes nothing and just prints.
    if (!channel || *channel < 1 || *channel > driver::kChannels || !parseChange(args, change)) {
        return usageError(ctx.err, std::string(kListenUsage) + " (N = 1..16, DB a number)");
    }
    hal::ObjectId plugIn = 0;
    if (const int rc = resolveObject(ctx, "plugin", plugIn); rc != kExitOk) {
        return rc;
    }
    // The output first and on/off last, so that listening starts where it is meant to.
    int rc = kExitOk;
    if (change.output) {
        rc = writeEntry(ctx, plugIn, sel::kListenOutputs, "the listen output", *channel,
                        *change.output);
    }
    if (rc == kExitOk && change.levelDb) {
        // The level is sent as a 32-bit float, so a level of 0.1 that the driver keeps as such is
        // read back and printed as about 0.100000001.
        rc = writeEntry(ctx, plugIn, sel::kListenLevels, "the listen level", *channel,
                        hal::Number{static_cast<float>(*change.levelDb)});
    }
    if (rc == kExitOk && change.on) {
        rc = writeEntry(ctx, plugIn, sel::kListen, "listening", *channel,
                        hal::Number{std::int32_t{*change.on ? 1 : 0}});
    }
    return rc == kExitOk ? printListening(ctx, plugIn, *channel) : rc;
}

int cmdOutputs(Context& ctx, const Args& args) {
    if (!args.empty()) {
        return usageError(ctx.err, "outputs takes no arguments");
    }
    hal::ObjectId plugIn = 0;
    if (const int rc = resolveObject(ctx, "plugin", plugIn); rc != kExitOk) {
        return rc;
    }
    hal::Value value;
    const hal::Status status =
        ctx.client.get(plugIn, hal::Address{sel::kOutputChoices}, std::nullopt, value);
    if (status != hal::status::kOk) {
        return callFailed(ctx, "reading the outputs", status);
    }
    json outputs = json::array();
    if (const auto* flat = std::get_if<hal::Array>(&value)) {
        // The array is flat: a name, then its description, then the next name. The i + 1 bound
        // drops an unpaired last entry: with five entries the pairs at 0 and 2 are read and the
        // fifth is left out.
        for (std::size_t i = 0; i + 1 < flat->size(); i += 2) {
            const auto* name = std::get_if<std::string>(&(*flat)[i]);
            const auto* description = std::get_if<std::string>(&(*flat)[i + 1]);
            if (name != nullptr && description != nullptr) {
                outputs.push_back({{"name", *name}, {"description", *description}});
            }
        }
    }
    ctx.out << text(outputs, 2) << '\n';
    return kExitOk;
}

}  // namespace tavrin::ctl
