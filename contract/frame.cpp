/*
 * Puts a length header before a payload and checks received bytes against it: begin() reserves the
 * header, the caller appends, then seal() writes the length.
 */
#include "contract/frame.h"

namespace tavrin::hal::frame {

Scan scan(std::span<const std::uint8_t> buffer, std::size_t& payloadSize, std::size_t maxPayload) {
    if (buffer.size() < kHeaderSize) {
        return Scan::Incomplete;
    }
    const std::uint32_t length = (std::uint32_t{buffer[0]} << 24U) |
                                 (std::uint32_t{buffer[1]} << 16U) |
                                 (std::uint32_t{buffer[2]} << 8U) | std::uint32_t{buffer[3]};
    if (length > maxPayload) {
        return Scan::Oversized;
    }
    // Set even when the payload is still incomplete, so a receiver can size its buffer; untouched
    // on a short header or Oversized.
    payloadSize = length;
    return buffer.size() - kHeaderSize >= length ? Scan::Complete : Scan::Incomplete;
}

void begin(std::vector<std::uint8_t>& out) {
    out.assign(kHeaderSize, 0);
}

bool seal(std::vector<std::uint8_t>& out, std::size_t maxPayload) {
    // The size test comes first because the unsigned subtraction would wrap on a buffer begin()
    // never prepared.
    if (out.size() < kHeaderSize || out.size() - kHeaderSize > maxPayload) {
        return false;
    }
    const auto length = static_cast<std::uint32_t>(out.size() - kHeaderSize);
    out[0] = static_cast<std::uint8_t>(length >> 24U);
    out[1] = static_cast<std::uint8_t>(length >> 16U);
    out[2] = static_cast<std::uint8_t>(length >> 8U);
    out[3] = static_cast<std::uint8_t>(length);
    return true;
}

}  // namespace tavrin::hal::frame
