// CBOR through nlohmann-json without exceptions and without trusting the input: decoding stops at
// a nesting limit (the library's decoder recurses once per level, so a frame of nested arrays
// would otherwise exhaust the stack) and at declared lengths no frame could hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin::hal::cbor {

inline constexpr int kMaxDepth = 16;

// The one CBOR item that fills `bytes` exactly; nullopt when malformed, nested deeper than
// `maxDepth`, or carrying tags. Arrays keep their first `maxKept` entries: the rest are checked
// and skipped without being built, so a reader that uses little pays little for a long array.
std::optional<nlohmann::json> decode(std::span<const std::uint8_t> bytes, int maxDepth = kMaxDepth,
                                     std::size_t maxKept = SIZE_MAX);

// Appends the CBOR form of `value` to `out`; false (and `out` unchanged) if it cannot be encoded.
bool encode(const nlohmann::json& value, std::vector<std::uint8_t>& out);

}  // namespace tavrin::hal::cbor
