// The audio-object property layer: the two calls the panel makes on the platform's audio objects,
// and the values they carry. Everything above this layer is backend-agnostic: on macOS the calls
// map onto the platform's own property functions; elsewhere a socket client reaches
// tavrin-driverd, the stand-in audio server.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin::hal {

using ObjectId = std::uint32_t;
using Status = std::int32_t;

// Four-character codes are held big-endian in a 32-bit integer, as the platform writes them.
constexpr std::uint32_t fourCc(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24U) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16U) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8U) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// "abcd" for a code made of four printable characters, otherwise empty.
std::string fourCcText(std::uint32_t code);

// The platform's failure statuses; 0 is success.
namespace status {
inline constexpr Status kOk = 0;
inline constexpr Status kUnknownProperty = static_cast<Status>(fourCc("who?"));
inline constexpr Status kBadObject = static_cast<Status>(fourCc("!obj"));
inline constexpr Status kIllegalOperation = static_cast<Status>(fourCc("nope"));
inline constexpr Status kUnsupportedFormat = static_cast<Status>(fourCc("!dat"));
inline constexpr Status kBadSize = static_cast<Status>(fourCc("!siz"));
inline constexpr Status kUnspecified = static_cast<Status>(fourCc("what"));
inline constexpr Status kNotRunning = static_cast<Status>(fourCc("stop"));
}  // namespace status

inline constexpr ObjectId kUnknownObject = 0;
inline constexpr ObjectId kSystemObject = 1;

inline constexpr std::uint32_t kScopeGlobal = fourCc("glob");
inline constexpr std::uint32_t kElementMain = 0;

struct Address {
    std::uint32_t selector = 0;
    std::uint32_t scope = kScopeGlobal;
    std::uint32_t element = kElementMain;

    friend bool operator==(const Address&, const Address&) = default;
};

// A number that keeps the numeric type it was made with, as the platform's number objects do.
struct Number {
    std::variant<std::int32_t, float, double> value;

    friend bool operator==(const Number&, const Number&) = default;
};

// One entry of an array value: a string or a number.
using Entry = std::variant<std::string, Number>;
using Array = std::vector<Entry>;

// The values a property call carries: an object ID or UInt32, a Float64, a string (UTF-8),
// a typed number, or an array of strings and numbers.
using Value = std::variant<std::uint32_t, double, std::string, Number, Array>;

// The two property calls. Implementations answer with the platform's statuses; a failed get
// leaves `out` unspecified.
// One property read of a batch, and what it gave.
struct Read {
    ObjectId object = kUnknownObject;
    Address address;
    std::optional<Value> qualifier;
};
struct ReadResult {
    Status status = status::kUnspecified;
    Value value;
};

class PropertyCalls {
  public:
    PropertyCalls() = default;
    PropertyCalls(const PropertyCalls&) = delete;
    PropertyCalls& operator=(const PropertyCalls&) = delete;
    PropertyCalls(PropertyCalls&&) = delete;
    PropertyCalls& operator=(PropertyCalls&&) = delete;
    virtual ~PropertyCalls() = default;

    virtual Status get(ObjectId object, const Address& address,
                       const std::optional<Value>& qualifier, Value& out) = 0;
    virtual Status set(ObjectId object, const Address& address, const Value& value) = 0;

    // Reads that do not depend on one another, each answered as its own get would be. A
    // transport may send them together and so wait once for all of them; by default they are
    // made one after another.
    virtual void getMany(std::span<const Read> reads, std::span<ReadResult> results) {
        for (std::size_t i = 0; i < reads.size() && i < results.size(); ++i) {
            results[i].status =
                get(reads[i].object, reads[i].address, reads[i].qualifier, results[i].value);
        }
    }
};

}  // namespace tavrin::hal
