/*
 * Turns one decoded command object into calls on the driver and returns a status with an optional
 * JSON result. applyControl picks the branch by "cmd"; each handler reads its fields through
 * field<T> and passes on what the driver or its simulation answers. Commands that need the
 * simulation first go through simulate or refusedForTests, which answer with an explanation when
 * driver.simulation() is null. A missing or badly typed required field gives kUnsupportedFormat,
 * while an unknown command or a refusing driver gives kIllegalOperation. Nothing is kept between
 * calls here: a stall is written to the caller's Stall.
 */
#include "control.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "contract/cbor.h"
#include "contract/frame.h"
#include "contract/wire.h"
#include "core/simulation.h"

namespace tavrin::daemon {
namespace {

using nlohmann::json;
namespace st = hal::status;

// What one page of writes may take: small, so that a client which asks and never reads holds
// little of the server's memory; a record larger than a page (one request's value at most) goes
// alone.
constexpr std::size_t kWritesPageBytes = std::size_t{32} << 10U;

// Gives nullopt both for an absent field and for one of the wrong type or range. A caller that
// must tell these apart, because the field is optional, asks command.contains() first.
template <class T>
std::optional<T> field(const json& command, const char* name) {
    const auto it = command.find(name);
    if (it == command.end()) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean()) {
            return it->get<bool>();
        }
    } else if constexpr (std::is_same_v<T, double>) {
        // Integers pass as doubles too. NaN and infinity are stopped here because comparisons with
        // NaN are false, so it would slip through range checks such as the one on a signal's
        // level.
        if (it->is_number() && std::isfinite(it->get<double>())) {
            return it->get<double>();
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (it->is_string()) {
            return it->get<std::string>();
        }
    } else {
        // Integers, checked against T's range.
        if (it->is_number_unsigned()) {
            // The signed and unsigned forms are compared in their own 64-bit type, so the check
            // comes before any narrowing. For a 32-bit signed T, 3000000000 exceeds 2147483647 and
            // gives nullopt instead of wrapping to a negative number.
            const auto v = it->get<std::uint64_t>();
            if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                return static_cast<T>(v);
            }
        } else if (it->is_number_integer()) {
            const auto v = it->get<std::int64_t>();
            // For an unsigned T the lower bound is 0, so -1 is refused rather than becoming a huge
            // value.
            if (v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                v <= static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                return static_cast<T>(v);
            }
        }
    }
    return std::nullopt;
}

ControlResult fails(hal::Status status) {
    return {status, json()};
}

ControlResult done(hal::Status status = st::kOk) {
    return {status, json()};
}

// Checks the shape of the command but not the channel's range; whatever status setSignal returns
// becomes the answer. For "off" the default-constructed Signal is passed on unchanged.
ControlResult signal(core::Simulation& simulation, const json& command) {
    const auto channel = field<int>(command, "channel");
    const auto kind = field<std::string>(command, "kind");
    if (!channel || !kind) {
        return fails(st::kUnsupportedFormat);
    }
    core::Signal signal;
    if (*kind == "level") {
        const auto level = field<double>(command, "level");
        // Converting a double beyond float's range is undefined behaviour, so a finite 1e39 is
        // refused here, before the cast below.
        if (!level || *level < 0 ||
            *level > static_cast<double>(std::numeric_limits<float>::max())) {
            return fails(st::kUnsupportedFormat);
        }
        signal = {core::Signal::Kind::Level, static_cast<float>(*level)};
    } else if (*kind == "demo") {
        signal.kind = core::Signal::Kind::Demo;
    } else if (*kind != "off") {
        return fails(st::kUnsupportedFormat);
    }
    return done(simulation.setSignal(*channel, signal));
}

// A program using a channel: one nobody named, or with "name" a named one ("pid" and "records"
// optional when it starts). Stopping without a name stops every program.
ControlResult use(core::Simulation& simulation, int channel, bool on, const json& command) {
    // Tests presence, not type: a "name" that is a number must be refused below, since taking it
    // for a missing name would, with "on" false, stop every program on the channel.
    if (!command.contains("name")) {
        return done(simulation.setInUse(channel, on));
    }
    const auto name = field<std::string>(command, "name");
    if (!name) {
        return fails(st::kUnsupportedFormat);
    }
    if (!on) {
        return done(simulation.stopProgram(channel, *name));
    }
    // Starts with no pid and as a playing program; the optional fields below override that. If one
    // is present but malformed, the whole command is refused and nothing is started.
    core::Program program{*name, std::nullopt, true};
    if (command.contains("pid")) {
        program.pid = field<std::int32_t>(command, "pid");
        if (!program.pid) {
            return fails(st::kUnsupportedFormat);
        }
    }
    if (command.contains("records")) {
        const auto records = field<bool>(command, "records");
        if (!records) {
            return fails(st::kUnsupportedFormat);
        }
        // A program either records or plays here, so "records": true gives plays = false.
        program.plays = !*records;
    }
    return done(simulation.startProgram(channel, program));
}

// An output device comes ("add" true, with its "description") or goes.
ControlResult output(core::Simulation& simulation, const json& command) {
    const auto add = field<bool>(command, "add");
    const auto name = field<std::string>(command, "name");
    if (!add || !name) {
        return fails(st::kUnsupportedFormat);
    }
    if (!*add) {
        return done(simulation.removeOutput(*name));
    }
    // Needed just for adding; a removal has already returned and goes by name alone.
    const auto description = field<std::string>(command, "description");
    return description ? done(simulation.addOutput({*name, *description}))
                       : fails(st::kUnsupportedFormat);
}

// The controls that stand in for programs and signals; a driver with real ones refuses them.
ControlResult simulate(core::Driver& driver, const std::string& cmd, const json& command) {
    core::Simulation* simulation = driver.simulation();
    if (simulation == nullptr) {
        return {st::kIllegalOperation,
                {{"error", "'" + cmd + "' is for the simulated driver; the " +
                               std::string(driver.kind()) +
                               " driver follows the programs and audio that really use it"}}};
    }
    if (cmd == "signal") {
        return signal(*simulation, command);
    }
    if (cmd == "output") {
        return output(*simulation, command);
    }
    // applyControl sends four commands here, and with "signal" and "output" handled, what is left
    // is "use" or "rate". A fifth name added there needs its own branch, or it would be treated as
    // "rate".
    const auto channel = field<int>(command, "channel");
    if (cmd == "use") {
        const auto on = field<bool>(command, "on");
        return channel && on ? use(*simulation, *channel, *on, command)
                             : fails(st::kUnsupportedFormat);
    }
    const auto hz = field<double>(command, "hz");
    return channel && hz ? done(simulation->setDeviceRate(*channel, *hz))
                         : fails(st::kUnsupportedFormat);
}

// The test controls: a driver with real channels refuses them.
std::optional<ControlResult> refusedForTests(core::Driver& driver, const std::string& cmd) {
    if (driver.simulation() != nullptr) {
        return std::nullopt;
    }
    return ControlResult{
        st::kIllegalOperation,
        {{"error", "'" + cmd + "' is a test control of the simulated driver; the " +
                       std::string(driver.kind()) +
                       " driver serves real channels, which it does not remove, break or slow"}}};
}

ControlResult fault(core::Simulation& simulation, const json& command) {
    const auto selector = field<std::uint32_t>(command, "selector");
    if (!selector) {
        return fails(st::kUnsupportedFormat);
    }
    // "off": true wins over the other fields, which are then not looked at. An "off" that is
    // absent or not a boolean counts as false, so the full set of fields is required.
    if (field<bool>(command, "off").value_or(false)) {
        simulation.clearFault(*selector);
        return done();
    }
    const auto onGet = field<bool>(command, "get");
    const auto onSet = field<bool>(command, "set");
    const auto status = field<hal::Status>(command, "status");
    if (!onGet || !onSet || !status) {
        return fails(st::kUnsupportedFormat);
    }
    simulation.setFault(*selector, *onGet, *onSet, *status);
    return done();
}

ControlResult answer(core::Simulation& simulation, const json& command) {
    const auto selector = field<std::uint32_t>(command, "selector");
    // Looked up directly because null has a meaning of its own: it withdraws the forced answer,
    // whereas a missing "value" is an error.
    const auto it = command.find("value");
    if (!selector || it == command.end()) {
        return fails(st::kUnsupportedFormat);
    }
    if (it->is_null()) {
        simulation.setAnswer(*selector, std::nullopt);
        return done();
    }
    auto value = hal::wire::decodeValue(*it);
    if (!value) {
        return fails(st::kUnsupportedFormat);
    }
    simulation.setAnswer(*selector, std::move(*value));
    return done();
}

// Every channel's programs, or one channel's when the command names it.
ControlResult who(const core::Driver& driver, const json& command) {
    if (!command.contains("channel")) {
        return {st::kOk, driver.who(std::nullopt)};
    }
    const auto channel = field<int>(command, "channel");
    if (!channel) {
        return fails(st::kUnsupportedFormat);
    }
    // Channels count from 1 up to and including kChannels. A well-formed number outside that gets
    // kIllegalOperation, unlike a malformed one.
    if (*channel < 1 || *channel > driver::kChannels) {
        return fails(st::kIllegalOperation);
    }
    return {st::kOk, driver.who(*channel)};
}

// Builds one page of records with a seq above "after"; a missing or malformed "after" counts as 0.
// Continuing from the last seq of a page relies on driver.writes() yielding records in ascending
// seq, otherwise a reader would skip some.
ControlResult writes(const core::Driver& driver, const json& command) {
    const auto after = field<std::uint64_t>(command, "after").value_or(0);
    json records = json::array();
    std::size_t bytes = 0;
    bool more = false;
    std::vector<std::uint8_t> encoded;
    for (const core::WriteRecord& write : driver.writes()) {
        if (write.seq <= after) {
            continue;
        }
        json record = {{"seq", write.seq},
                       {"object", write.object},
                       {"selector", write.selector},
                       {"value", hal::wire::encodeValue(write.value)},
                       {"status", write.status}};
        // Encoded purely to measure its size; the JSON record itself goes into the result. The
        // buffer is reused from record to record.
        encoded.clear();
        hal::cbor::encode(record, encoded);
        // With 20000 bytes taken, a record of 15000 would pass 32768, so it is left for the next
        // page and "more" is set. The test for an empty page lets an oversized first record
        // through; without it the reader would get empty pages forever.
        if (!records.empty() && bytes + encoded.size() > kWritesPageBytes) {
            more = true;
            break;
        }
        bytes += encoded.size();
        records.push_back(std::move(record));
    }
    return {st::kOk, {{"records", std::move(records)}, {"more", more}}};
}

}  // namespace

ControlResult applyControl(core::Driver& driver, const json& command, Stall& stall) {
    const auto cmd = field<std::string>(command, "cmd");
    if (!cmd) {
        return fails(st::kUnsupportedFormat);
    }
    if (*cmd == "ping") {
        return done();
    }
    if (*cmd == "state") {
        return {st::kOk, driver.state()};
    }
    if (*cmd == "who") {
        return who(driver, command);
    }
    if (*cmd == "writes") {
        return writes(driver, command);
    }
    if (*cmd == "use" || *cmd == "signal" || *cmd == "rate" || *cmd == "output") {
        return simulate(driver, *cmd, command);
    }
    // Must stay ahead of the "fail" and "answer" branches, which dereference driver.simulation()
    // without a check of their own.
    if (*cmd == "driver" || *cmd == "fail" || *cmd == "answer" || *cmd == "stall") {
        if (auto refused = refusedForTests(driver, *cmd)) {
            return std::move(*refused);
        }
    }
    if (*cmd == "fail") {
        return fault(*driver.simulation(), command);
    }
    if (*cmd == "answer") {
        return answer(*driver.simulation(), command);
    }
    if (*cmd == "driver") {
        const auto installed = field<bool>(command, "installed");
        if (!installed) {
            return fails(st::kUnsupportedFormat);
        }
        driver.setInstalled(*installed);
        return done();
    }
    if (*cmd == "stall") {
        const auto ms = field<std::uint32_t>(command, "ms");
        // Left out, "every" is 1 and each property call is held; present but malformed, it stays
        // nullopt and the command is refused.
        const auto every = command.contains("every") ? field<std::uint32_t>(command, "every")
                                                     : std::optional<std::uint32_t>(1);
        // The server takes its call count modulo this number, so 0 would divide by zero. With 3,
        // the 3rd, 6th and 9th calls are held.
        if (!ms || !every || *every == 0) {
            return fails(st::kUnsupportedFormat);
        }
        // Replaces both settings at once. An "ms" of 0 ends the stall, upon which the server makes
        // the requests it still holds due immediately.
        stall = Stall{std::chrono::milliseconds(*ms), *every};
        return done();
    }
    return fails(st::kIllegalOperation);
}

}  // namespace tavrin::daemon
