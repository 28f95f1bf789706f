/*
 * Turns the words of a command line into object IDs, values and control calls, and turns failures
 * into messages and exit codes. Functions that can fail print their own message before they
 * return, so a caller just passes the code on and must not report again. Results go to ctx.out and
 * messages to ctx.err, which keeps the output readable by scripts.
 */
#include "session.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "arguments.h"
#include "contract/properties.h"
#include "ctl.h"
#include "status_words.h"
#include "value_json.h"

namespace tavrin::ctl {

using nlohmann::json;

// The fixed words are tried before the number. "system" and a plain number are settled without a
// call to the server; "plugin" and "device:N" are looked up by asking the system object, with the
// bundle ID or the device UID as qualifier. `object` is set only when the result is kExitOk.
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
        // 7 is the length of "device:", so "device:3" leaves "3" to parse.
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
    // An answer of another type than an unsigned 32-bit ID is treated like an object that was not
    // found.
    const auto* id = std::get_if<std::uint32_t>(&found);
    object = id != nullptr ? *id : hal::kUnknownObject;
    return kExitOk;
}

int usageError(std::ostream& err, const std::string& message) {
    err << "tavrin-driverctl: " << message << "\n(tavrin-driverctl --help for the commands)\n";
    return kExitUsage;
}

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
    // This one status covers several causes, so the socket is examined after the failure to tell
    // them apart. Other statuses have fixed words.
    if (status == hal::status::kNotRunning) {
        return callFailed(ctx, what, status,
                          unansweredWords(examineSocket(ctx.client.socketPath()),
                                          ctx.client.socketPath(), ctx.timeout));
    }
    return callFailed(ctx, what, status, statusWords(status));
}

std::uint64_t unsignedField(const json& object, const char* name) {
    // On a JSON value that is not an object, find returns end(), so such an answer also gives 0. A
    // negative number is not stored as unsigned and gives 0 as well.
    const auto it = object.find(name);
    return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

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

// A caller that passes `result` prints the answer itself; {"ok":true} is written only when there
// is none. On failure `result` stays untouched.
int control(Context& ctx, const json& command, json* result) {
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

std::optional<hal::Value> valueArgument(Context& ctx, const std::string& text,
                                        std::uint32_t selector) {
    // With exceptions turned off, bad JSON comes back as a discarded value, which has to be tested
    // before the value is used.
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

}  // namespace tavrin::ctl
