// What every command of tavrin-driverctl shares: its session with the server, how it says what
// went wrong (status, four characters, words), and how it prints values.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contract/hal.h"
#include "contract/socket_client.h"

namespace tavrin::ctl {

using Args = std::vector<std::string>;

struct Context {
    std::ostream& out;
    std::ostream& err;
    hal::SocketClient& client;
    std::chrono::milliseconds timeout;
    bool typed = false;
};

// system | plugin | device:N | an object ID, as the server knows it now: an absent driver or a
// hidden channel resolves to object 0, which the server refuses.
int resolveObject(Context& ctx, const std::string& text, hal::ObjectId& object);
// Says what is wrong with the command line; the usage exit code.
int usageError(std::ostream& err, const std::string& message);
// The status as a number and four characters, as scripts read it, then what it means in words
// (`words`, or the status's own); the failure exit code.
int callFailed(const Context& ctx, const std::string& what, hal::Status status,
               const std::string& words);
int callFailed(const Context& ctx, const std::string& what, hal::Status status);

// Names come from whoever wrote them and need not be valid UTF-8; print them anyway.
template <class Json>
std::string text(const Json& j, int indent = -1) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// An unsigned field of a server's answer; 0 when it is missing or of another type.
std::uint64_t unsignedField(const nlohmann::json& object, const char* name);
// A string field of a server's answer, or `otherwise`.
std::string stringField(const nlohmann::json& object, const char* name, const char* otherwise);
// A selector as its four characters when it has them, else as a number.
nlohmann::json selectorJson(std::uint32_t selector);
// A value as the command line prints it: typed (--typed) or plain.
nlohmann::json valueJson(const Context& ctx, const hal::Value& value);

// Sends a control command; prints `result` (when wanted) or {"ok":true}.
int control(Context& ctx, const nlohmann::json& command, nlohmann::json* result = nullptr);
// The JSON of a value argument, converted for `selector`; empty, said as a usage error, when it
// is not one.
std::optional<hal::Value> valueArgument(Context& ctx, const std::string& text,
                                        std::uint32_t selector);

}  // namespace tavrin::ctl
