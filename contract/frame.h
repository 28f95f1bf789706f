// Framing of the socket protocol: every message is a 4-byte big-endian payload length followed by
// that many bytes of CBOR. A hard cap keeps every message bounded on both sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrin::hal::frame {

inline constexpr std::size_t kHeaderSize = 4;
// Answers: comfortably above a 10,000-entry array of strings or numbers, far below anything
// harmful.
inline constexpr std::size_t kMaxPayload = std::size_t{1} << 20U;
// Requests: what the contract can carry (16 names at the driver's name limit) with room to spare.
// Smaller than answers because the server decodes every request it reads: a client's largest
// request must cost the others little.
inline constexpr std::size_t kMaxRequestPayload = std::size_t{64} << 10U;

enum class Scan {
    Incomplete,  // more bytes needed
    Complete,    // `payloadSize` bytes of payload follow the header
    Oversized,   // the header announces more than the limit: the stream cannot be trusted
};

Scan scan(std::span<const std::uint8_t> buffer, std::size_t& payloadSize,
          std::size_t maxPayload = kMaxPayload);

// Starts a frame in `out` (cleared) with a placeholder header; seal() fills the header in once
// the payload has been appended, and fails when the payload is too large.
void begin(std::vector<std::uint8_t>& out);
bool seal(std::vector<std::uint8_t>& out, std::size_t maxPayload = kMaxPayload);

}  // namespace tavrin::hal::frame
