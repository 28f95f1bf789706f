/*
 * Writes and reads CBOR one item at a time, straight to and from bytes, without building a
 * document. Each item starts with a head, a major type in the top three bits and an argument;
 * Writer appends it to out_ with any payload after it, and the Reader's calls take it through
 * head() and then interpret the argument. The Reader's calls share the position at_, so they must
 * follow the order in which the items were written. A refused read may already have consumed the
 * head, so the caller cannot retry it as another type.
 */
#include "contract/cbor_stream.h"

#include <bit>
#include <cmath>
#include <limits>

namespace tavrin::hal::cbor {
namespace {

// The low five bits of a head hold the argument itself below 24; these four values say instead
// that 1, 2, 4 or 8 bytes of it follow.
constexpr std::uint8_t kOneByte = 24;
constexpr std::uint8_t kTwoBytes = 25;
constexpr std::uint8_t kFourBytes = 26;
constexpr std::uint8_t kEightBytes = 27;

// Widens a half float: one sign bit, five of exponent, ten of mantissa. The 25 is the bias of 15
// plus the ten mantissa bits: 0x3C00 has exponent 15 and mantissa 0, so 1024 * 2^-10 = 1. Exponent
// 0 has no implied leading 1024.
double fromHalf(std::uint16_t half) {
    const auto exponent = static_cast<int>((half >> 10U) & 0x1FU);
    const double mantissa = half & 0x3FFU;
    double value = 0.0;
    if (exponent == 0) {
        value = std::ldexp(mantissa, -24);
    } else if (exponent == 31) {
        value = mantissa == 0 ? std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::quiet_NaN();
    } else {
        value = std::ldexp(mantissa + 1024, exponent - 25);
    }
    return (half & 0x8000U) != 0 ? -value : value;
}

}  // namespace

// Picks the shortest form that holds the value: an unsigned 500 becomes 0x19 0x01 0xF4.
void Writer::head(Major major, std::uint64_t value) {
    const auto type = static_cast<std::uint8_t>(major << 5U);
    if (value < kOneByte) {
        out_.push_back(static_cast<std::uint8_t>(type | value));
    } else if (value <= 0xFFU) {
        out_.push_back(type | kOneByte);
        bigEndian(value, 1);
    } else if (value <= 0xFFFFU) {
        out_.push_back(type | kTwoBytes);
        bigEndian(value, 2);
    } else if (value <= 0xFFFFFFFFU) {
        out_.push_back(type | kFourBytes);
        bigEndian(value, 4);
    } else {
        out_.push_back(type | kEightBytes);
        bigEndian(value, 8);
    }
}

// Most significant byte first. Higher bytes that do not fit are dropped, so the caller must choose
// a sufficient width.
void Writer::bigEndian(std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out_.push_back(static_cast<std::uint8_t>(value >> (8U * static_cast<unsigned>(i))));
    }
}

void Writer::signedInt(std::int64_t value) {
    if (value >= 0) {
        head(kUnsigned, static_cast<std::uint64_t>(value));
    } else {
        // CBOR stores a negative n as -1 - n, so -500 is sent as 499. Adding one before negating
        // keeps the smallest int64 from overflowing.
        head(kNegative, static_cast<std::uint64_t>(-(value + 1)));
    }
}

void Writer::text(std::string_view value) {
    head(kText, value.size());
    out_.insert(out_.end(), value.begin(), value.end());
}

void Writer::float32(float value) {
    out_.push_back(static_cast<std::uint8_t>(kSimple << 5U) | kFourBytes);
    bigEndian(std::bit_cast<std::uint32_t>(value), 4);
}

void Writer::float64(double value) {
    out_.push_back(static_cast<std::uint8_t>(kSimple << 5U) | kEightBytes);
    bigEndian(std::bit_cast<std::uint64_t>(value), 8);
}

std::optional<std::uint64_t> Reader::bigEndian(int bytes) {
    // Checked before anything is consumed; at_ never passes the end, so the subtraction cannot
    // wrap.
    if (bytes_.size() - at_ < static_cast<std::size_t>(bytes)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8U) | bytes_[at_++];
    }
    return value;
}

// Longer forms than needed are accepted: 0x18 0x05 reads as 5. The info bits are kept beside the
// value because floating() needs the width.
std::optional<Reader::Head> Reader::head() {
    if (atEnd()) {
        return std::nullopt;
    }
    const std::uint8_t first = bytes_[at_++];
    Head h{static_cast<Writer::Major>(first >> 5U), 0, static_cast<std::uint8_t>(first & 0x1FU)};
    std::optional<std::uint64_t> value;
    switch (h.info) {
        case kOneByte:
            value = bigEndian(1);
            break;
        case kTwoBytes:
            value = bigEndian(2);
            break;
        case kFourBytes:
            value = bigEndian(4);
            break;
        case kEightBytes:
            value = bigEndian(8);
            break;
        default:
            // 28..30 are reserved, 31 is an indefinite length: neither is written here.
            if (h.info >= 28) {
                return std::nullopt;
            }
            value = h.info;
    }
    if (!value) {
        return std::nullopt;
    }
    h.value = *value;
    return h;
}

bool Reader::unsignedInt(std::uint64_t& out) {
    const auto h = head();
    if (!h || h->major != Writer::kUnsigned) {
        return false;
    }
    out = h->value;
    return true;
}

bool Reader::signedInt(std::int64_t& out) {
    const auto h = head();
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // One limit serves both signs: the largest argument allowed, 2^63 - 1, gives exactly the
    // smallest int64 when negative.
    if (!h || h->value > kLargest) {
        return false;
    }
    if (h->major == Writer::kUnsigned) {
        out = static_cast<std::int64_t>(h->value);
        return true;
    }
    if (h->major == Writer::kNegative) {
        out = -static_cast<std::int64_t>(h->value) - 1;
        return true;
    }
    return false;
}

bool Reader::text(std::string& out) {
    const auto h = head();
    // The length is compared with the remaining bytes while still 64 bits wide, before the cast
    // and the copy rely on it.
    if (!h || h->major != Writer::kText || h->value > bytes_.size() - at_) {
        return false;
    }
    const auto length = static_cast<std::size_t>(h->value);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes as characters
    out.assign(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length;
    return true;
}

// Sets `single` for halves too, since a float holds each of them exactly. Other simple values,
// such as true and null, are refused.
bool Reader::floating(double& out, bool& single) {
    const auto h = head();
    if (!h || h->major != Writer::kSimple) {
        return false;
    }
    switch (h->info) {
        case kTwoBytes:
            out = fromHalf(static_cast<std::uint16_t>(h->value));
            single = true;
            return true;
        case kFourBytes:
            out = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(h->value)));
            single = true;
            return true;
        case kEightBytes:
            out = std::bit_cast<double>(h->value);
            single = false;
            return true;
        default:
            return false;
    }
}

// Consumes only the head; the caller reads the entries next, two items for each entry of a map.
bool Reader::container(Writer::Major major, std::size_t& entries) {
    const auto h = head();
    // Every entry takes at least a byte (a map's two), so no honest count exceeds the rest.
    if (!h || h->major != major || h->value > bytes_.size() - at_) {
        return false;
    }
    entries = static_cast<std::size_t>(h->value);
    return true;
}

// Steps over one whole item, nested ones included. The item itself uses a level: depth 1 passes a
// number or an empty array, but [1] needs 2.
bool Reader::skip(int depth) {
    if (depth <= 0) {
        return false;
    }
    const auto h = head();
    if (!h) {
        return false;
    }
    switch (h->major) {
        case Writer::kUnsigned:
        case Writer::kNegative:
        case Writer::kSimple:
            // head() has already consumed the argument, which for a float is its bits, so nothing
            // is left to step over.
            return true;
        case Writer::kBytes:
        case Writer::kText:
            if (h->value > bytes_.size() - at_) {
                return false;
            }
            at_ += static_cast<std::size_t>(h->value);
            return true;
        case Writer::kTag:
            // Nothing in this protocol is tagged; the document decoder refuses tags too.
            return false;
        case Writer::kArray:
        case Writer::kMap: {
            if (h->value > bytes_.size() - at_) {
                return false;
            }
            // A map's entry is a key and a value. The count was just bounded by the bytes left, so
            // doubling it cannot overflow.
            const std::uint64_t items = h->major == Writer::kMap ? h->value * 2 : h->value;
            for (std::uint64_t i = 0; i < items; ++i) {
                if (!skip(depth - 1)) {
                    return false;
                }
            }
            return true;
        }
    }
    return false;
}

}  // namespace tavrin::hal::cbor
