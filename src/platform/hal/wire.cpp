/*
 * Converts requests, answers and property values between C++ structures and CBOR frames, with a
 * json document as the form in between. Encoding builds a json map, which finish turns into bytes
 * in the caller's frame and seals under a size limit. Decoding turns a payload into json, then
 * checks each required field's presence, kind and range; the first mismatch gives nullopt instead
 * of a half-filled result. A value travels as a two-element array of tag and payload, because json
 * alone cannot tell a float from a double or an int32 from a uint32.
 */
#include "platform/hal/wire.h"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/hal/cbor.h"
#include "platform/hal/frame.h"

namespace tavrin::hal::wire {
namespace {

using nlohmann::json;

// Type tags of the wire form; never renumber.
enum Tag : std::uint8_t {
    kUInt32 = 0,
    kFloat64 = 1,
    kString = 2,
    kNumberInt32 = 3,
    kNumberFloat32 = 4,
    kNumberFloat64 = 5,
    kArray = 6,
};

json encodeNumber(const Number& number) {
    return std::visit(
        [](auto v) -> json {
            using T = decltype(v);
            if constexpr (std::is_same_v<T, std::int32_t>) {
                return json::array({kNumberInt32, v});
            } else if constexpr (std::is_same_v<T, float>) {
                // Widening a float to double is exact, so readFloat32 can insist on an exact way
                // back: 0.1f travels as about 0.10000000149 and narrows to the same float.
                return json::array({kNumberFloat32, static_cast<double>(v)});
            } else {
                return json::array({kNumberFloat64, v});
            }
        },
        number.value);
}

// Accepts only json's unsigned kind: a negative number, 5.0 or 4294967296 is refused, and `out`
// then keeps what it held.
bool readUnsigned32(const json& j, std::uint32_t& out) {
    if (j.is_number_unsigned()) {
        const auto v = j.get<json::number_unsigned_t>();
        if (v <= std::numeric_limits<std::uint32_t>::max()) {
            out = static_cast<std::uint32_t>(v);
            return true;
        }
    }
    return false;
}

bool readSigned32(const json& j, std::int32_t& out) {
    // is_number_integer() is also true for unsigned numbers, so the unsigned kind has to be tested
    // first. Read as signed, 18446744073709551615 would turn into -1 and pass the range check.
    if (j.is_number_unsigned()) {
        const auto v = j.get<json::number_unsigned_t>();
        if (v <= static_cast<json::number_unsigned_t>(std::numeric_limits<std::int32_t>::max())) {
            out = static_cast<std::int32_t>(v);
            return true;
        }
    } else if (j.is_number_integer()) {
        const auto v = j.get<json::number_integer_t>();
        if (v >= std::numeric_limits<std::int32_t>::min() &&
            v <= std::numeric_limits<std::int32_t>::max()) {
            out = static_cast<std::int32_t>(v);
            return true;
        }
    }
    return false;
}

// An integer is refused rather than converted: under a float tag 3.0 passes and 3 does not.
bool readFloat64(const json& j, double& out) {
    if (!j.is_number_float()) {
        return false;
    }
    out = j.get<double>();
    return true;
}

bool readFloat32(const json& j, float& out) {
    double v = 0;
    if (!readFloat64(j, v)) {
        return false;
    }
    // NaN and the infinities leave before the checks below, which would refuse them: NaN differs
    // from itself, and infinity exceeds the largest float.
    if (std::isnan(v) || std::isinf(v)) {
        out = static_cast<float>(v);
        return true;
    }
    // Only values a float holds exactly: anything else was not written as a float32.
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()) ||
        static_cast<double>(static_cast<float>(v)) != v) {
        // The double 0.1 ends here, since its nearest float widens to a different number, while
        // 0.5 passes. The magnitude is compared before the cast because converting a double beyond
        // float's range is undefined.
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

// [tag, payload] with one of the number tags.
std::optional<Number> decodeNumber(std::uint8_t tag, const json& payload) {
    switch (tag) {
        case kNumberInt32: {
            std::int32_t v = 0;
            return readSigned32(payload, v) ? std::optional<Number>(Number{v}) : std::nullopt;
        }
        case kNumberFloat32: {
            float v = 0;
            return readFloat32(payload, v) ? std::optional<Number>(Number{v}) : std::nullopt;
        }
        case kNumberFloat64: {
            double v = 0;
            return readFloat64(payload, v) ? std::optional<Number>(Number{v}) : std::nullopt;
        }
        // The remaining tags of the enum land here along with unknown ones. That keeps an array
        // from nesting inside an array, and gives decodeValue its refusal of tags it does not
        // know.
        default:
            return std::nullopt;
    }
}

// On success `payload` points into `encoded`, so it is usable only while that json lives
// unchanged. The tag is range-checked before it is narrowed: 256 would otherwise become 0 and pass
// for kUInt32.
bool readTagged(const json& encoded, std::uint8_t& tag, const json*& payload) {
    std::uint32_t t = 0;
    if (!encoded.is_array() || encoded.size() != 2 || !readUnsigned32(encoded[0], t) || t > 0xFFU) {
        return false;
    }
    tag = static_cast<std::uint8_t>(t);
    payload = &encoded[1];
    return true;
}

// One unreadable entry refuses the whole array, so positions never shift; an empty array is valid
// and gives an empty Array.
std::optional<Array> decodeArray(const json& payload) {
    if (!payload.is_array()) {
        return std::nullopt;
    }
    Array array;
    array.reserve(payload.size());
    for (const json& item : payload) {
        // Strings carry no tag inside an array: a number entry is itself a [tag, payload] array,
        // so the two cannot be confused.
        if (item.is_string()) {
            array.emplace_back(item.get<std::string>());
            continue;
        }
        std::uint8_t tag = 0;
        const json* number = nullptr;
        if (!readTagged(item, tag, number)) {
            return std::nullopt;
        }
        auto decoded = decodeNumber(tag, *number);
        if (!decoded) {
            return std::nullopt;
        }
        array.emplace_back(*decoded);
    }
    return array;
}

// The result points into `map`, not to a copy. A key that holds json null still counts as present;
// nullptr means the key is missing.
const json* field(const json& map, const char* name) {
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &*it;
}

// seal runs only when encode succeeded. A false result still leaves `frame` changed, because begin
// has already run on it.
bool finish(const json& message, std::vector<std::uint8_t>& frame, std::size_t maxPayload) {
    frame::begin(frame);
    return cbor::encode(message, frame) && frame::seal(frame, maxPayload);
}

}  // namespace

// The inverse of decodeValue. The last branch treats whatever alternative remains as an Array, so
// a new alternative of Value needs a branch here, a tag, and a case in decodeValue.
json encodeValue(const Value& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::uint32_t>) {
                return json::array({kUInt32, v});
            } else if constexpr (std::is_same_v<T, double>) {
                return json::array({kFloat64, v});
            } else if constexpr (std::is_same_v<T, std::string>) {
                return json::array({kString, v});
            } else if constexpr (std::is_same_v<T, Number>) {
                return encodeNumber(v);
            } else {
                // Starts as an array because a default json is null: an empty Array would then be
                // written as null, which decodeArray refuses.
                json entries = json::array();
                for (const Entry& entry : v) {
                    if (const auto* text = std::get_if<std::string>(&entry)) {
                        entries.push_back(*text);
                    } else {
                        entries.push_back(encodeNumber(std::get<Number>(entry)));
                    }
                }
                // An Array of "a" and the float 2.5 becomes [6, ["a", [4, 2.5]]].
                return json::array({kArray, std::move(entries)});
            }
        },
        value);
}

std::optional<Value> decodeValue(const json& encoded) {
    std::uint8_t tag = 0;
    const json* payload = nullptr;
    if (!readTagged(encoded, tag, payload)) {
        return std::nullopt;
    }
    switch (tag) {
        case kUInt32: {
            std::uint32_t v = 0;
            return readUnsigned32(*payload, v) ? std::optional<Value>(v) : std::nullopt;
        }
        case kFloat64: {
            double v = 0;
            return readFloat64(*payload, v) ? std::optional<Value>(v) : std::nullopt;
        }
        case kString:
            return payload->is_string() ? std::optional<Value>(payload->get<std::string>())
                                        : std::nullopt;
        case kArray: {
            auto array = decodeArray(*payload);
            return array ? std::optional<Value>(std::move(*array)) : std::nullopt;
        }
        // Number tags are not listed above; decodeNumber sorts them out and refuses the rest.
        default: {
            auto number = decodeNumber(tag, *payload);
            return number ? std::optional<Value>(*number) : std::nullopt;
        }
    }
}

// The operation decides which keys are written, and decodeRequest demands the same ones: "ctl"
// alone for Control, otherwise the object and its address, plus "v" for a Set or an optional "q"
// for the others.
bool encodeRequest(const Request& request, std::vector<std::uint8_t>& frame) {
    // A braced list of pairs that each start with a string becomes a json object. The cast makes
    // the operation an unsigned number, the only kind readUnsigned32 takes.
    json message = {{"id", request.id}, {"op", static_cast<std::uint8_t>(request.op)}};
    if (request.op == Op::Control) {
        message["ctl"] = request.control;
    } else {
        message["obj"] = request.object;
        message["sel"] = request.address.selector;
        message["scp"] = request.address.scope;
        message["el"] = request.address.element;
        if (request.op == Op::Set) {
            message["v"] = encodeValue(request.value);
        } else if (request.qualifier) {
            message["q"] = encodeValue(*request.qualifier);
        }
    }
    return finish(message, frame, frame::kMaxRequestPayload);
}

// An absent value or a null control leaves its key out, and decodeAnswer takes a missing key as
// absence. Answers are sealed under their own limit, kMaxPayload, not the one for requests.
bool encodeAnswer(const Answer& answer, std::vector<std::uint8_t>& frame) {
    json message = {{"id", answer.id}, {"st", answer.status}};
    if (answer.value) {
        message["v"] = encodeValue(*answer.value);
    }
    if (!answer.control.is_null()) {
        message["ctl"] = answer.control;
    }
    return finish(message, frame, frame::kMaxPayload);
}

std::optional<Request> decodeRequest(std::span<const std::uint8_t> payload) {
    // A request is a map (CBOR major type 5): anything else is refused at its first byte,
    // without reading the rest.
    constexpr unsigned kMajorMap = 5;
    // The top three bits of the first byte hold the major type: 0xA2 >> 5 is 5, a map, while 0x82
    // >> 5 is 4, an array. The empty check comes first because front() needs an element.
    if (payload.empty() || (static_cast<unsigned>(payload.front()) >> 5U) != kMajorMap) {
        return std::nullopt;
    }
    // The server decodes every request it reads, so a request's long arrays are built only as
    // far as any reader looks (a set uses 16 entries; an odd answer to stand in may hold more).
    const auto message = cbor::decode(payload, cbor::kMaxDepth, kMaxRequestArrayEntries);
    if (!message || !message->is_object()) {
        return std::nullopt;
    }
    Request request;
    std::uint32_t op = 0;
    const json* id = field(*message, "id");
    const json* opField = field(*message, "op");
    // The range check has to precede the cast to Op below. Control serves as the upper bound, so
    // an operation numbered above it would be refused here.
    if (id == nullptr || opField == nullptr || !readUnsigned32(*id, request.id) ||
        !readUnsigned32(*opField, op) || op > static_cast<std::uint32_t>(Op::Control)) {
        return std::nullopt;
    }
    request.op = static_cast<Op>(op);
    if (request.op == Op::Control) {
        const json* control = field(*message, "ctl");
        if (control == nullptr || !control->is_object()) {
            return std::nullopt;
        }
        // Copied, because `control` points into `message`, which is gone once this function
        // returns.
        request.control = *control;
        return request;
    }
    const json* object = field(*message, "obj");
    const json* selector = field(*message, "sel");
    const json* scope = field(*message, "scp");
    const json* element = field(*message, "el");
    // The null checks stand before the reads so that short-circuiting keeps a missing field from
    // being dereferenced.
    if (object == nullptr || selector == nullptr || scope == nullptr || element == nullptr ||
        !readUnsigned32(*object, request.object) ||
        !readUnsigned32(*selector, request.address.selector) ||
        !readUnsigned32(*scope, request.address.scope) ||
        !readUnsigned32(*element, request.address.element)) {
        return std::nullopt;
    }
    if (request.op == Op::Set) {
        const json* value = field(*message, "v");
        // A missing "v" and an unreadable one end alike: a Set without a usable value is refused.
        auto decoded = value != nullptr ? decodeValue(*value) : std::nullopt;
        if (!decoded) {
            return std::nullopt;
        }
        request.value = std::move(*decoded);
    } else if (const json* qualifier = field(*message, "q")) {
        request.qualifier = decodeValue(*qualifier);
        // A qualifier that is present but unreadable refuses the request; dropping it would turn
        // the request into a different, unqualified one.
        if (!request.qualifier) {
            return std::nullopt;
        }
    }
    return request;
}

std::optional<Answer> decodeAnswer(std::span<const std::uint8_t> payload) {
    // Uses the default limits of cbor::decode, without the array cap that decodeRequest passes.
    const auto message = cbor::decode(payload);
    if (!message || !message->is_object()) {
        return std::nullopt;
    }
    Answer answer;
    const json* id = field(*message, "id");
    const json* status = field(*message, "st");
    if (id == nullptr || status == nullptr || !readUnsigned32(*id, answer.id) ||
        !readSigned32(*status, answer.status)) {
        return std::nullopt;
    }
    if (const json* value = field(*message, "v")) {
        answer.value = decodeValue(*value);
        if (!answer.value) {
            return std::nullopt;
        }
    }
    if (const json* control = field(*message, "ctl")) {
        // Unlike a request's control, which must be an object, any kind of json is accepted here.
        answer.control = *control;
    }
    return answer;
}

}  // namespace tavrin::hal::wire
