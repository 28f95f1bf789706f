/*
 * Turns each simulation command into one JSON control message, or for the journal of writes into a
 * series of them. The functions check their arguments completely before they send, so a wrong
 * command line changes nothing on the server. Sending, failure messages and the {"ok":true} line
 * are left to control(), whose exit code is returned as it is. Only the journal asks for the
 * answer itself, and prints it record by record.
 */
#include "test_controls.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "arguments.h"
#include "contract/wire.h"
#include "ctl.h"

namespace tavrin::ctl {
namespace {

using nlohmann::json;

// `record` must be a JSON object, since value() throws on other kinds; cmdWrites checks that
// first. A missing field is printed as null, and so is a value that cannot be decoded, so each
// line has the same five keys in the same order.
void printWrite(Context& ctx, const json& record) {
    const auto value = hal::wire::decodeValue(record.value("value", json()));
    const json selector = record.value("selector", json());
    nlohmann::ordered_json line;
    line["seq"] = record.value("seq", json());
    line["object"] = record.value("object", json());
    line["selector"] =
        selector.is_number_unsigned() ? selectorJson(selector.get<std::uint32_t>()) : selector;
    line["value"] = value ? valueJson(ctx, *value) : json();
    line["status"] = record.value("status", json());
    ctx.out << text(line) << '\n';
}

}  // namespace

int cmdUse(Context& ctx, const Args& args) {
    constexpr const char* kUsage =
        "use N on|off, use N on --name NAME [--pid P] [--records], or use N off --name NAME";
    // The size test guards both args[0] here and args[1] in the next check, which is reached only
    // with a parsed channel.
    const auto channel = args.size() >= 2 ? parseChannel(args[0]) : std::nullopt;
    if (!channel || (args[1] != "on" && args[1] != "off")) {
        return usageError(ctx.err, kUsage);
    }
    const bool on = args[1] == "on";
    json command = {{"cmd", "use"}, {"channel", *channel}, {"on", on}};
    // A process ID and a direction belong to a named program starting.
    for (std::size_t i = 2; i < args.size(); ++i) {
        const bool valued = i + 1 < args.size();
        // The command object itself records which options were seen, so a repeated one falls
        // through to the usage error. "--name" as the last word has no value after it and is
        // refused in the same way.
        if (args[i] == "--name" && valued && !command.contains("name")) {
            command["name"] = args[++i];
        } else if (args[i] == "--pid" && valued && on && !command.contains("pid")) {
            const auto pid = parseInteger<std::int32_t>(args[++i]);
            if (!pid || *pid <= 0) {
                return usageError(ctx.err, "a process ID is a whole number > 0");
            }
            command["pid"] = *pid;
        } else if (args[i] == "--records" && on && !command.contains("records")) {
            command["records"] = true;
        } else {
            return usageError(ctx.err, kUsage);
        }
    }
    // Tested after the loop because the options may come in any order: "use 3 on --pid 5 --name A"
    // is valid, though the name is not yet known when the process ID is read.
    if ((command.contains("pid") || command.contains("records")) && !command.contains("name")) {
        return usageError(ctx.err, kUsage);
    }
    return control(ctx, command);
}

int cmdOutput(Context& ctx, const Args& args) {
    if (args.size() == 3 && args[0] == "add") {
        return control(
            ctx, {{"cmd", "output"}, {"add", true}, {"name", args[1]}, {"description", args[2]}});
    }
    if (args.size() == 2 && args[0] == "remove") {
        return control(ctx, {{"cmd", "output"}, {"add", false}, {"name", args[1]}});
    }
    return usageError(ctx.err, "output add NAME DESCRIPTION, or output remove NAME");
}

int cmdSignal(Context& ctx, const Args& args) {
    // An unset channel also stands for a wrong number of arguments, so args[1] can be read after
    // the check.
    const auto channel = args.size() == 2 ? parseChannel(args[0]) : std::nullopt;
    if (!channel) {
        return usageError(ctx.err, "signal N LEVEL|demo|off");
    }
    json command = {{"cmd", "signal"}, {"channel", *channel}};
    if (args[1] == "demo" || args[1] == "off") {
        // The comparison with 0 lets a level of 0 through, and parseFinite has already turned away
        // infinities and NaN.
        command["kind"] = args[1];
    } else if (const auto level = parseFinite(args[1]); level && *level >= 0) {
        command["kind"] = "level";
        command["level"] = *level;
    } else {
        return usageError(ctx.err, "a signal level is a number >= 0 (1.0 = full scale)");
    }
    return control(ctx, command);
}

int cmdRate(Context& ctx, const Args& args) {
    const auto channel = args.size() == 2 ? parseChannel(args[0]) : std::nullopt;
    const auto hz = args.size() == 2 ? parseFinite(args[1]) : std::nullopt;
    if (!channel || !hz) {
        return usageError(ctx.err, "rate N HZ");
    }
    return control(ctx, {{"cmd", "rate"}, {"channel", *channel}, {"hz", *hz}});
}

int cmdDriver(Context& ctx, const Args& args) {
    if (args.size() != 1 || (args[0] != "install" && args[0] != "remove")) {
        return usageError(ctx.err, "driver install|remove");
    }
    return control(ctx, {{"cmd", "driver"}, {"installed", args[0] == "install"}});
}

int cmdFail(Context& ctx, const Args& args) {
    constexpr const char* kUsage = "fail SELECTOR get|set|both STATUS, or fail SELECTOR off";
    const auto parsed = !args.empty() ? parseSelector(args[0]) : std::nullopt;
    if (!parsed) {
        return usageError(ctx.err, kUsage);
    }
    // A plain copy: GCC at -O3 takes the optional's value, read after its check, for one that may
    // be unset.
    const std::uint32_t selector = *parsed;
    // Handled before the status is parsed, because this form has two arguments and would fail the
    // three-argument test below.
    if (args.size() == 2 && args[1] == "off") {
        return control(ctx, {{"cmd", "fail"}, {"selector", selector}, {"off", true}});
    }
    const auto status = args.size() == 3 ? parseStatus(args[2]) : std::nullopt;
    const bool known =
        args.size() == 3 && (args[1] == "get" || args[1] == "set" || args[1] == "both");
    if (!status || !known) {
        return usageError(ctx.err, kUsage);
    }
    // Each flag is the absence of the opposite word: "get" gives true and false, "set" false and
    // true, and "both" true for the two of them.
    return control(ctx, {{"cmd", "fail"},
                         {"selector", selector},
                         {"get", args[1] != "set"},
                         {"set", args[1] != "get"},
                         {"status", *status}});
}

int cmdAnswer(Context& ctx, const Args& args) {
    const auto selector = args.size() == 2 ? parseSelector(args[0]) : std::nullopt;
    if (!selector) {
        return usageError(ctx.err, "answer SELECTOR JSON|off");
    }
    // The value starts as null, which is what "off" sends. Other text replaces it with the encoded
    // value, converted for the selector.
    json command = {{"cmd", "answer"}, {"selector", *selector}, {"value", nullptr}};
    if (args[1] != "off") {
        const auto value = valueArgument(ctx, args[1], *selector);
        // valueArgument has already said what is wrong, so only the exit code is left to give.
        if (!value) {
            return kExitUsage;
        }
        command["value"] = hal::wire::encodeValue(*value);
    }
    return control(ctx, command);
}

int cmdStall(Context& ctx, const Args& args) {
    const auto ms = !args.empty() ? parseInteger<std::uint32_t>(args[0]) : std::nullopt;
    // Starts at 1, so "stall 200" delays each answer. Two arguments, or three without the word
    // "every", clear it and lead to the usage error, as does "every 0".
    std::optional<std::uint32_t> every = 1;
    if (args.size() != 1) {
        every = args.size() == 3 && args[1] == "every" ? parseInteger<std::uint32_t>(args[2])
                                                       : std::nullopt;
    }
    if (!ms || !every || *every == 0) {
        return usageError(ctx.err, "stall MS [every N] (0 ends the stall)");
    }
    return control(ctx, {{"cmd", "stall"}, {"ms", *ms}, {"every", *every}});
}

int cmdWrites(Context& ctx, const Args& args) {
    if (!args.empty()) {
        return usageError(ctx.err, "writes takes no arguments");
    }
    // The server answers in pages that fit its message limit.
    std::uint64_t after = 0;
    // Each request asks for the records after the highest sequence number printed so far. Lines
    // are printed page by page, so a failure on a later page leaves the earlier lines on the
    // output.
    for (;;) {
        json page;
        const int rc = control(ctx, {{"cmd", "writes"}, {"after", after}}, &page);
        if (rc != kExitOk) {
            return rc;
        }
        const auto records = page.find("records");
        if (!page.is_object() || records == page.end() || !records->is_array()) {
            return callFailed(ctx, "writes", hal::status::kUnspecified);
        }
        const std::uint64_t before = after;
        for (const json& record : *records) {
            if (record.is_object()) {
                printWrite(ctx, record);
                after = std::max(after, unsignedField(record, "seq"));
            }
        }
        const auto more = page.find("more");
        // A page that did not raise `after` ends the loop even when it says there is more, because
        // the same request would be sent again without end.
        if (more == page.end() || *more != true || after == before) {
            return kExitOk;
        }
    }
}

}  // namespace tavrin::ctl
