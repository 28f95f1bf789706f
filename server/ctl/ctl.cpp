#include "ctl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "arguments.h"
#include "driver/contract.h"
#include "kept.h"
#include "platform/hal/frame.h"
#include "platform/hal/socket_client.h"
#include "platform/hal/wire.h"
#include "status_words.h"
#include "usage.h"
#include "value_json.h"

namespace tavrin::ctl {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

constexpr std::chrono::milliseconds kDefaultTimeout{2000};

struct Context {
    std::ostream& out;
    std::ostream& err;
    hal::SocketClient& client;
    std::chrono::milliseconds timeout;
    bool typed = false;
};

int usageError(std::ostream& err, const std::string& message) {
    err << "tavrin-driverctl: " << message << "\n(tavrin-driverctl --help for the commands)\n";
    return kExitUsage;
}

// The status as a number and four characters, as scripts read it, then what it means in words.
int callFailed(const Context& ctx, const std::string& what, hal::Status status,
               const std::string& words) {
    const std::string code = hal::fourCcText(static_cast<std::uint32_t>(status));
    ctx.err << "tavrin-driverctl: " << what << " failed: status " << status;
    if (!code.empty()) {
        ctx.err << " '" << code << "'";
    }
    if (!words.empty()) {
        ctx.err << ": " << words;
    }
    ctx.err << '\n';
    return kExitFailed;
}

int callFailed(const Context& ctx, const std::string& what, hal::Status status) {
    if (status == hal::status::kNotRunning) {
        return callFailed(ctx, what, status,
                          unansweredWords(examineSocket(ctx.client.socketPath()),
                                          ctx.client.socketPath(), ctx.timeout));
    }
    return callFailed(ctx, what, status, statusWords(status));
}

// Names come from whoever wrote them and need not be valid UTF-8; print them anyway.
template <class Json>
std::string text(const Json& j, int indent = -1) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// An unsigned field of a server's answer; 0 when it is missing or of another type.
std::uint64_t unsignedField(const json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

// A string field of a server's answer, or `otherwise`.
std::string stringField(const json& object, const char* name, const char* otherwise) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : otherwise;
}

json selectorJson(std::uint32_t selector) {
    const std::string text = hal::fourCcText(selector);
    return text.empty() ? json(selector) : json(text);
}

json valueJson(const Context& ctx, const hal::Value& value) {
    return ctx.typed ? typedJson(value) : plainJson(value);
}

// Sends a control command; prints `result` (when wanted) or {"ok":true}.
int control(Context& ctx, const json& command, json* result = nullptr) {
    json answer;
    const hal::Status status = ctx.client.control(command, answer, ctx.timeout);
    if (status != hal::status::kOk) {
        const std::string what = command.value("cmd", std::string("control"));
        // The server may say why (a control another driver does not take).
        if (const auto why = answer.find("error");
            answer.is_object() && why != answer.end() && why->is_string()) {
            return callFailed(ctx, what, status, why->get<std::string>());
        }
        return callFailed(ctx, what, status);
    }
    if (result != nullptr) {
        *result = std::move(answer);
    } else {
        ctx.out << R"({"ok":true})" << '\n';
    }
    return kExitOk;
}

// system | plugin | device:N | an object ID.
int resolveObject(Context& ctx, const std::string& text, hal::ObjectId& object) {
    const hal::Address bidp{driver::selector::kPlugInForBundleId};
    const hal::Address uidd{driver::selector::kDeviceForUid};
    std::optional<hal::Value> qualifier;
    hal::Address lookup;
    if (text == "system") {
        object = hal::kSystemObject;
        return kExitOk;
    }
    if (text == "plugin") {
        lookup = bidp;
        qualifier = std::string(driver::kBundleId);
    } else if (text.rfind("device:", 0) == 0) {
        const auto channel = parseChannel(std::string_view(text).substr(7));
        if (!channel) {
            return usageError(ctx.err, "bad device \"" + text + "\" (device:N, N = 1..16)");
        }
        char uid[32];
        std::snprintf(uid, sizeof(uid), driver::kDeviceUidFormat, *channel);
        lookup = uidd;
        qualifier = std::string(uid);
    } else if (auto id = parseInteger<std::uint32_t>(text)) {
        object = *id;
        return kExitOk;
    } else {
        return usageError(ctx.err, "bad object \"" + text + "\" (system, plugin, device:N, ID)");
    }
    // An absent driver or a hidden channel resolves to object 0, which the server refuses.
    hal::Value found;
    const hal::Status status = ctx.client.get(hal::kSystemObject, lookup, qualifier, found);
    if (status != hal::status::kOk) {
        return callFailed(ctx, "looking up " + text, status);
    }
    const auto* id = std::get_if<std::uint32_t>(&found);
    object = id != nullptr ? *id : hal::kUnknownObject;
    return kExitOk;
}

int cmdGet(Context& ctx, const Args& args) {
    if (args.size() < 2 || args.size() > 3) {
        return usageError(ctx.err, "get OBJECT SELECTOR [QUALIFIER]");
    }
    const auto selector = parseSelector(args[1]);
    if (!selector) {
        return usageError(ctx.err, "a selector is four characters: \"" + args[1] + "\"");
    }
    hal::ObjectId object = 0;
    if (const int rc = resolveObject(ctx, args[0], object); rc != kExitOk) {
        return rc;
    }
    std::optional<hal::Value> qualifier;
    if (args.size() == 3) {
        qualifier = args[2];
    }
    hal::Value value;
    const hal::Status status = ctx.client.get(object, hal::Address{*selector}, qualifier, value);
    if (status != hal::status::kOk) {
        return callFailed(ctx, "get " + args[1], status);
    }
    ctx.out << text(valueJson(ctx, value)) << '\n';
    return kExitOk;
}

// The JSON of a value argument, converted for `selector`.
std::optional<hal::Value> valueArgument(Context& ctx, const std::string& text,
                                        std::uint32_t selector) {
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        usageError(ctx.err, "not JSON: " + text);
        return std::nullopt;
    }
    std::string error;
    auto value = valueFromJson(parsed, selector, error);
    if (!value) {
        usageError(ctx.err, error);
    }
    return value;
}

json entryJson(const Context& ctx, const hal::Entry& entry) {
    return std::visit([&ctx](const auto& v) { return valueJson(ctx, hal::Value(v)); }, entry);
}

// A per-channel write the driver answered with success: read back what it holds and say what it
// kept other than what was written. A refused hide fails the command; an adjusted value (a gain
// held within range) is reported beside {"ok":true}.
int reportKept(Context& ctx, const std::string& name, std::uint32_t selector,
               const hal::Value& written, hal::ObjectId object) {
    hal::Value held;
    const hal::Status status = ctx.client.get(object, hal::Address{selector}, std::nullopt, held);
    if (status != hal::status::kOk) {
        ctx.err << "tavrin-driverctl: set " << name
                << " was answered, but reading it back failed: what the driver kept is unknown\n";
        ctx.out << R"({"ok":true})" << '\n';
        return kExitOk;
    }
    const std::vector<KeptEntry> kept = keptEntries(selector, written, held);
    if (kept.empty()) {
        ctx.out << R"({"ok":true})" << '\n';
        return kExitOk;
    }
    std::string channels;
    json entries = json::array();
    for (const KeptEntry& entry : kept) {
        const json value = entryJson(ctx, entry.value);
        entries.push_back({{"channel", entry.channel}, {"value", value}});
        channels += (channels.empty() ? "" : ", ") + std::string("channel ") +
                    std::to_string(entry.channel) + (refusal(selector) ? "" : " at " + text(value));
    }
    if (refusal(selector)) {
        ctx.err << "tavrin-driverctl: set " << name << " refused: " << channels
                << (kept.size() == 1 ? " stays" : " stay")
                << " visible (a channel in use cannot be hidden)\n";
        return kExitRefused;
    }
    ctx.err << "tavrin-driverctl: set " << name << ": the driver kept " << channels << '\n';
    nlohmann::ordered_json line;
    line["ok"] = true;
    line["kept"] = entries;
    ctx.out << text(line) << '\n';
    return kExitOk;
}

// Whether a set of `value` fits in one request at all.
bool fitsARequest(hal::ObjectId object, std::uint32_t selector, const hal::Value& value) {
    hal::wire::Request request;
    request.op = hal::wire::Op::Set;
    request.object = object;
    request.address = hal::Address{selector};
    request.value = value;
    std::vector<std::uint8_t> frame;
    return hal::wire::encodeRequest(request, frame);
}

int cmdSet(Context& ctx, const Args& args) {
    if (args.size() != 3) {
        return usageError(ctx.err, "set OBJECT SELECTOR VALUE");
    }
    const auto selector = parseSelector(args[1]);
    if (!selector) {
        return usageError(ctx.err, "a selector is four characters: \"" + args[1] + "\"");
    }
    const auto value = valueArgument(ctx, args[2], *selector);
    if (!value) {
        return kExitUsage;
    }
    hal::ObjectId object = 0;
    if (const int rc = resolveObject(ctx, args[0], object); rc != kExitOk) {
        return rc;
    }
    const hal::Status status = ctx.client.set(object, hal::Address{*selector}, *value);
    if (status == hal::status::kBadSize && !fitsARequest(object, *selector, *value)) {
        return callFailed(ctx, "set " + args[1], status,
                          "the value is too large to send: a request carries at most " +
                              std::to_string(hal::frame::kMaxRequestPayload / 1024) + " KiB");
    }
    if (status != hal::status::kOk) {
        return callFailed(ctx, "set " + args[1], status);
    }
    if (!perChannel(*selector)) {
        ctx.out << R"({"ok":true})" << '\n';
        return kExitOk;
    }
    return reportKept(ctx, args[1], *selector, *value, object);
}

int cmdState(Context& ctx, const Args& args) {
    if (!args.empty()) {
        return usageError(ctx.err, "state takes no arguments");
    }
    json result;
    const int rc = control(ctx, {{"cmd", "state"}}, &result);
    if (rc == kExitOk) {
        ctx.out << text(result, 2) << '\n';
        // Changes the driver took but could not keep are lost at its next stop: said aloud.
        const auto file = result.is_object() ? result.find("stateFile") : result.end();
        if (file != result.end() && file->is_object() && file->contains("saved") &&
            file->at("saved") == false) {
            ctx.err << "tavrin-driverctl: the last changes are not on disk: "
                    << stringField(*file, "problem", "the driver does not say why") << '\n';
        }
    }
    return rc;
}

int cmdUse(Context& ctx, const Args& args) {
    const auto channel = args.size() == 2 ? parseChannel(args[0]) : std::nullopt;
    if (!channel || (args[1] != "on" && args[1] != "off")) {
        return usageError(ctx.err, "use N on|off");
    }
    return control(ctx, {{"cmd", "use"}, {"channel", *channel}, {"on", args[1] == "on"}});
}

int cmdSignal(Context& ctx, const Args& args) {
    const auto channel = args.size() == 2 ? parseChannel(args[0]) : std::nullopt;
    if (!channel) {
        return usageError(ctx.err, "signal N LEVEL|demo|off");
    }
    json command = {{"cmd", "signal"}, {"channel", *channel}};
    if (args[1] == "demo" || args[1] == "off") {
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
    const auto selector = !args.empty() ? parseSelector(args[0]) : std::nullopt;
    if (selector && args.size() == 2 && args[1] == "off") {
        return control(ctx, {{"cmd", "fail"}, {"selector", *selector}, {"off", true}});
    }
    const auto status = args.size() == 3 ? parseStatus(args[2]) : std::nullopt;
    const bool known =
        args.size() == 3 && (args[1] == "get" || args[1] == "set" || args[1] == "both");
    if (!selector || !status || !known) {
        return usageError(ctx.err, "fail SELECTOR get|set|both STATUS, or fail SELECTOR off");
    }
    return control(ctx, {{"cmd", "fail"},
                         {"selector", *selector},
                         {"get", args[1] != "set"},
                         {"set", args[1] != "get"},
                         {"status", *status}});
}

int cmdAnswer(Context& ctx, const Args& args) {
    const auto selector = args.size() == 2 ? parseSelector(args[0]) : std::nullopt;
    if (!selector) {
        return usageError(ctx.err, "answer SELECTOR JSON|off");
    }
    json command = {{"cmd", "answer"}, {"selector", *selector}, {"value", nullptr}};
    if (args[1] != "off") {
        const auto value = valueArgument(ctx, args[1], *selector);
        if (!value) {
            return kExitUsage;
        }
        command["value"] = hal::wire::encodeValue(*value);
    }
    return control(ctx, command);
}

int cmdStall(Context& ctx, const Args& args) {
    const auto ms = !args.empty() ? parseInteger<std::uint32_t>(args[0]) : std::nullopt;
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

int cmdWrites(Context& ctx, const Args& args) {
    if (!args.empty()) {
        return usageError(ctx.err, "writes takes no arguments");
    }
    // The server answers in pages that fit its message limit.
    std::uint64_t after = 0;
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
        if (more == page.end() || *more != true || after == before) {
            return kExitOk;
        }
    }
}

using Handler = int (*)(Context&, const Args&);

const std::map<std::string, Handler, std::less<>>& commands() {
    static const std::map<std::string, Handler, std::less<>> table = {
        {"get", cmdGet},       {"set", cmdSet},     {"state", cmdState},   {"use", cmdUse},
        {"signal", cmdSignal}, {"rate", cmdRate},   {"driver", cmdDriver}, {"fail", cmdFail},
        {"answer", cmdAnswer}, {"stall", cmdStall}, {"writes", cmdWrites},
    };
    return table;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::string& socketPath) {
    std::string socket = socketPath;
    std::chrono::milliseconds timeout = kDefaultTimeout;
    bool typed = false;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind('-', 0) == 0; ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            out << kUsage;
            return kExitOk;
        }
        if (option == "--typed") {
            typed = true;
        } else if (option == "--socket" && i + 1 < args.size()) {
            socket = args[++i];
        } else if (option == "--timeout" && i + 1 < args.size()) {
            const auto ms = parseInteger<std::uint32_t>(args[++i]);
            if (!ms || *ms == 0) {
                return usageError(err, "--timeout takes milliseconds > 0");
            }
            timeout = std::chrono::milliseconds(*ms);
        } else {
            return usageError(err, "unknown option " + option);
        }
    }
    if (i == args.size()) {
        return usageError(err, "no command");
    }
    const auto found = commands().find(args[i]);
    if (found == commands().end()) {
        return usageError(err, "unknown command \"" + args[i] + "\"");
    }
    hal::SocketClient client(socket, timeout);
    Context ctx{out, err, client, timeout, typed};
    return found->second(ctx, Args(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()));
}

}  // namespace tavrin::ctl
