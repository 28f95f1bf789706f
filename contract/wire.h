// The messages of the socket protocol between the property-call client and tavrin-driverd.
// One request, one answer, each one frame (see frame.h) holding a CBOR map. Values carry an
// explicit type tag, so a UInt32 stays a UInt32, a float32 number stays float32 (CBOR alone would
// let the encoder pick the narrowest float), and NaN and infinities pass unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "contract/hal.h"

namespace tavrin::hal::wire {

enum class Op : std::uint8_t {
    Get = 0,
    Set = 1,
    // A simulation control of the stand-in server (tavrin-driverctl): `control` holds the
    // command as a JSON object, the answer's `control` its result.
    Control = 2,
};

struct Request {
    std::uint32_t id = 0;  // echoed by the answer, so a late answer is never taken for another
    Op op = Op::Get;
    ObjectId object = 0;
    Address address;
    std::optional<Value> qualifier;  // Get
    Value value;                     // Set
    nlohmann::json control;          // Control
};

struct Answer {
    std::uint32_t id = 0;
    Status status = status::kOk;
    std::optional<Value> value;  // a successful Get
    nlohmann::json control;      // a Control's result
};

// A value as tagged JSON: [tag, payload]; array entries are a bare string or [tag, number].
// Used inside control commands and results too.
nlohmann::json encodeValue(const Value& value);
std::optional<Value> decodeValue(const nlohmann::json& encoded);

// Whole frames (header included); false when the message would exceed the frame limit.
bool encodeRequest(const Request& request, std::vector<std::uint8_t>& frame);

// The entries of an array in a request that the decoder builds; the rest are skipped.
inline constexpr std::size_t kMaxRequestArrayEntries = 4096;
bool encodeAnswer(const Answer& answer, std::vector<std::uint8_t>& frame);

// From a frame's payload; nullopt for anything that is not a well-formed message.
std::optional<Request> decodeRequest(std::span<const std::uint8_t> payload);
std::optional<Answer> decodeAnswer(std::span<const std::uint8_t> payload);

}  // namespace tavrin::hal::wire
