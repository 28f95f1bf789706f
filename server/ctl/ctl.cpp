/*
 * Runs one command of the command-line tool and returns its exit code. The entry point reads the
 * leading options, looks the command up in a table, and hands its handler a context with the
 * output streams, the client, the timeout and the typed flag. Getting and setting properties go
 * through the client directly, while the state and who commands send a JSON command through
 * control. Results go to the output stream as JSON and complaints to the error stream, so a script
 * can parse the first alone. A successful per-channel set is followed by a read, because success
 * does not mean that the value was kept as written.
 */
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
#include "contract/frame.h"
#include "contract/properties.h"
#include "contract/socket_client.h"
#include "contract/wire.h"
#include "kept.h"
#include "listening.h"
#include "session.h"
#include "status_words.h"
#include "test_controls.h"
#include "usage.h"
#include "value_json.h"

namespace tavrin::ctl {
namespace {

using nlohmann::json;

constexpr std::chrono::milliseconds kDefaultTimeout{2000};

int cmdGet(Context& ctx, const Args& args) {
    if (args.size() < 2 || args.size() > 3) {
        return usageError(ctx.err, "get OBJECT SELECTOR [QUALIFIER]");
    }
    // The words are checked before the object is resolved, so a malformed selector is a usage
    // error whatever OBJECT says.
    const auto selector = parseSelector(args[1]);
    if (!selector) {
        return usageError(ctx.err, "a selector is four characters: \"" + args[1] + "\"");
    }
    hal::ObjectId object = 0;
    if (const int rc = resolveObject(ctx, args[0], object); rc != kExitOk) {
        return rc;
    }
    // The qualifier is sent as the string that was typed, without parsing it as a number. Leaving
    // it out sends no qualifier at all, which differs from giving an empty word.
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

// Wraps the single entry as a whole value, so that it is formatted by the same valueJson that
// prints the result of a get.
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
    // The set itself has succeeded by now, so a failed read only adds a warning: the output still
    // says ok and the exit code is still success.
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
    // Builds two forms of the same list: JSON entries for the output and a phrase for the error
    // stream. With channels 2 and 5 kept, the phrase is "channel 2, channel 5" for a refusal; for
    // other selectors each channel is followed by " at " and its value.
    for (const KeptEntry& entry : kept) {
        const json value = entryJson(ctx, entry.value);
        entries.push_back({{"channel", entry.channel}, {"value", value}});
        channels += (channels.empty() ? "" : ", ") + std::string("channel ") +
                    std::to_string(entry.channel) + (refusal(selector) ? "" : " at " + text(value));
    }
    // A refusal prints nothing on the output stream, so {"ok":true} does not appear beside a
    // failing exit code.
    if (refusal(selector)) {
        ctx.err << "tavrin-driverctl: set " << name << " refused: " << channels
                << (kept.size() == 1 ? " stays" : " stay")
                << " visible (a channel in use cannot be hidden)\n";
        return kExitRefused;
    }
    ctx.err << "tavrin-driverctl: set " << name << ": the driver kept " << channels << '\n';
    // The ordered type keeps "ok" ahead of "kept"; a plain json object sorts its keys and would
    // print "kept" first.
    nlohmann::ordered_json line;
    line["ok"] = true;
    line["kept"] = entries;
    ctx.out << text(line) << '\n';
    return kExitOk;
}

// Whether a set of `value` fits in one request at all.
bool fitsARequest(hal::ObjectId object, std::uint32_t selector, const hal::Value& value) {
    // Encodes the same set into a frame that is thrown away; only whether the encoding succeeds
    // matters, and nothing is sent.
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
    // The status alone does not tell a request too large to encode from a size the driver refused.
    // Encoding it again settles that: if it fits, the general failure below reports the status
    // without the hint about the limit.
    if (status == hal::status::kBadSize && !fitsARequest(object, *selector, *value)) {
        return callFailed(ctx, "set " + args[1], status,
                          "the value is too large to send: a request carries at most " +
                              std::to_string(hal::frame::kMaxRequestPayload / 1024) + " KiB");
    }
    if (status != hal::status::kOk) {
        return callFailed(ctx, "set " + args[1], status);
    }
    // Only per-channel properties are read back and compared; for others the driver's success is
    // the whole answer.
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
        // The order guards each step: the iterator is compared with end() before it is used, and
        // "saved" is looked for before at(), which throws on a missing key. Only an explicit false
        // warns, and the exit code stays that of the state command.
        if (file != result.end() && file->is_object() && file->contains("saved") &&
            file->at("saved") == false) {
            ctx.err << "tavrin-driverctl: the last changes are not on disk: "
                    << stringField(*file, "problem", "the driver does not say why") << '\n';
        }
    }
    return rc;
}

int cmdWho(Context& ctx, const Args& args) {
    // Without a channel the command carries no "channel" key; "who 3" sends
    // {"channel":3,"cmd":"who"}.
    json command = {{"cmd", "who"}};
    if (args.size() == 1) {
        const auto channel = parseChannel(args[0]);
        if (!channel) {
            return usageError(ctx.err, "who [N]: N is a channel, 1..16");
        }
        command["channel"] = *channel;
    } else if (!args.empty()) {
        return usageError(ctx.err, "who [N]");
    }
    json result;
    const int rc = control(ctx, command, &result);
    if (rc == kExitOk) {
        ctx.out << text(result, 2) << '\n';
    }
    return rc;
}

using Handler = int (*)(Context&, const Args&);

// The table is built on the first call and shared afterwards. A new command needs a handler of
// this signature and an entry here; run needs no change.
const std::map<std::string, Handler, std::less<>>& commands() {
    static const std::map<std::string, Handler, std::less<>> table = {
        {"get", cmdGet},       {"set", cmdSet},         {"state", cmdState},   {"use", cmdUse},
        {"signal", cmdSignal}, {"rate", cmdRate},       {"driver", cmdDriver}, {"fail", cmdFail},
        {"answer", cmdAnswer}, {"stall", cmdStall},     {"writes", cmdWrites}, {"who", cmdWho},
        {"listen", cmdListen}, {"outputs", cmdOutputs}, {"output", cmdOutput},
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
    // Options are read only up to the first word that does not begin with "-"; later words belong
    // to the command, so a negative value such as -6 after "set" is not taken for an option. With
    // "--timeout 500 get", the option consumes its value and the loop ends with i at 2, on "get".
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
            // The whole word must be an unsigned 32-bit number, so "500ms" and "-1" are refused,
            // as is 0.
            const auto ms = parseInteger<std::uint32_t>(args[++i]);
            if (!ms || *ms == 0) {
                return usageError(err, "--timeout takes milliseconds > 0");
            }
            timeout = std::chrono::milliseconds(*ms);
        } else {
            return usageError(err, "unknown option " + option);
        }
    }
    // Must come before the lookup, which reads args[i]: with options alone, or no words at all,
    // there is no such element.
    if (i == args.size()) {
        return usageError(err, "no command");
    }
    const auto found = commands().find(args[i]);
    if (found == commands().end()) {
        return usageError(err, "unknown command \"" + args[i] + "\"");
    }
    // The client is made only once the command is known, so mistakes in the options or the
    // command's name are reported without one. It lives until the handler returns.
    hal::SocketClient client(socket, timeout);
    Context ctx{out, err, client, timeout, typed};
    return found->second(ctx, Args(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()));
}

}  // namespace tavrin::ctl
