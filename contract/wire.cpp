/*
 * Turns requests, answers and tagged values into CBOR frames and back. Outgoing messages are
 * streamed into the frame buffer between frame::begin and frame::seal, so the entry count given to
 * a map must match the keys written after it. Requests are decoded through a JSON document and its
 * keys looked up, while answers are read in one pass with their keys in any order. Both ways end
 * in readValue, which judges a value's tag and payload and mirrors writeValue. A required field
 * that is missing or malformed gives nullopt, not a partial message.
 */
#include "contract/wire.h"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "contract/cbor.h"
#include "contract/cbor_stream.h"
#include "contract/frame.h"

namespace tavrin::hal::wire {
namespace {

using nlohmann::json;

// Type tags of the wire form; never renumber.
enum Tag : std::uint8_t {
    // Values and array entries share one numbering: 3 to 5 head a number in either place, the
    // other tags only a whole value.
    kUInt32 = 0,
    kFloat64 = 1,
    kString = 2,
    kNumberInt32 = 3,
    kNumberFloat32 = 4,
    kNumberFloat64 = 5,
    kArray = 6,
};

// Accepts only what the JSON library stores as unsigned, so an integer held as signed is refused
// even when positive. `out` is untouched on failure.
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

// The pointer leads into `map` and is good only while that document lives unchanged.
const json* field(const json& map, const char* name) {
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &*it;
}

// Values are written and read in place: the panel exchanges requests and answers 77 times a
// second. The tagged JSON form that control messages carry is these same bytes as a document.
void writeNumber(cbor::Writer& w, const Number& number) {
    w.array(2);
    std::visit(
        [&w](auto v) {
            using T = decltype(v);
            if constexpr (std::is_same_v<T, std::int32_t>) {
                w.unsignedInt(kNumberInt32);
                w.signedInt(v);
            } else if constexpr (std::is_same_v<T, float>) {
                w.unsignedInt(kNumberFloat32);
                w.float32(v);
            } else {
                // Takes whichever alternative is left, so a new one in Number would need its own
                // branch and tag before this.
                w.unsignedInt(kNumberFloat64);
                w.float64(v);
            }
        },
        number.value);
}

void writeValue(cbor::Writer& w, const Value& value) {
    std::visit(
        [&w](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // A Number writes its own pair, so this must come before the array(2) below or the
            // pair would be nested. It also keeps two kinds of double apart: a plain one is [1,
            // x], one inside a Number is [5, x].
            if constexpr (std::is_same_v<T, Number>) {
                writeNumber(w, v);
                return;
            } else {
                w.array(2);
                if constexpr (std::is_same_v<T, std::uint32_t>) {
                    w.unsignedInt(kUInt32);
                    w.unsignedInt(v);
                } else if constexpr (std::is_same_v<T, double>) {
                    w.unsignedInt(kFloat64);
                    w.float64(v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    w.unsignedInt(kString);
                    w.text(v);
                } else {
                    w.unsignedInt(kArray);
                    // Strings go in bare and numbers as pairs: "a" and the int32 7 give [6, ["a",
                    // [3, 7]]].
                    w.array(v.size());
                    for (const Entry& entry : v) {
                        if (const auto* text = std::get_if<std::string>(&entry)) {
                            w.text(*text);
                        } else {
                            writeNumber(w, std::get<Number>(entry));
                        }
                    }
                }
            }
        },
        value);
}

bool readUnsigned32(cbor::Reader& r, std::uint32_t& out) {
    std::uint64_t v = 0;
    // Checked before the cast, which would otherwise wrap 4294967296 to 0.
    if (!r.unsignedInt(v) || v > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool readSigned32(cbor::Reader& r, std::int32_t& out) {
    std::int64_t v = 0;
    if (!r.signedInt(v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

// The payload of a number with one of the number tags.
std::optional<Number> readNumber(cbor::Reader& r, std::uint64_t tag) {
    switch (tag) {
        case kNumberInt32: {
            std::int32_t v = 0;
            return readSigned32(r, v) ? std::optional<Number>(Number{v}) : std::nullopt;
        }
        case kNumberFloat32: {
            double v = 0;
            bool single = false;
            if (!r.floating(v, single)) {
                return std::nullopt;
            }
            // Only values a float holds exactly: anything else was not written as a float32.
            if (!std::isnan(v) && !std::isinf(v) &&
                (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()) ||
                 static_cast<double>(static_cast<float>(v)) != v)) {
                // A double 0.1 ends here because rounding it to float changes it, while 0.5
                // passes. The range test comes before the cast, since converting a double beyond
                // float's range is undefined. NaN and infinities skip both tests, as NaN never
                // equals itself.
                return std::nullopt;
            }
            return Number{static_cast<float>(v)};
        }
        case kNumberFloat64: {
            double v = 0;
            bool single = false;
            // The tag alone decides the type; the width reported in `single` is not consulted.
            return r.floating(v, single) ? std::optional<Number>(Number{v}) : std::nullopt;
        }
        // Also ends an array entry whose tag is not a number's, so arrays cannot nest.
        default:
            return std::nullopt;
    }
}

std::optional<Value> readValue(cbor::Reader& r) {
    std::size_t pair = 0;
    std::uint64_t tag = 0;
    if (!r.array(pair) || pair != 2 || !r.unsignedInt(tag)) {
        return std::nullopt;
    }
    switch (tag) {
        case kUInt32: {
            std::uint32_t v = 0;
            return readUnsigned32(r, v) ? std::optional<Value>(v) : std::nullopt;
        }
        case kFloat64: {
            double v = 0;
            bool single = false;
            return r.floating(v, single) ? std::optional<Value>(v) : std::nullopt;
        }
        case kString: {
            std::string v;
            return r.text(v) ? std::optional<Value>(std::move(v)) : std::nullopt;
        }
        case kArray: {
            std::size_t count = 0;
            if (!r.array(count)) {
                return std::nullopt;
            }
            Array array;
            array.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                // Peeking leaves the entry unread, so either branch below can still read it from
                // its start.
                if (r.peek() == cbor::Writer::kText) {
                    std::string text;
                    if (!r.text(text)) {
                        return std::nullopt;
                    }
                    array.emplace_back(std::move(text));
                    continue;
                }
                std::size_t inner = 0;
                std::uint64_t numberTag = 0;
                if (!r.array(inner) || inner != 2 || !r.unsignedInt(numberTag)) {
                    return std::nullopt;
                }
                auto number = readNumber(r, numberTag);
                if (!number) {
                    return std::nullopt;
                }
                array.emplace_back(*number);
            }
            return Value(std::move(array));
        }
        // Tags 3 to 5 are numbers standing as whole values; an unknown tag gets nullopt from
        // readNumber.
        default: {
            auto number = readNumber(r, tag);
            return number ? std::optional<Value>(*number) : std::nullopt;
        }
    }
}

}  // namespace

// Goes through the wire bytes, so writeValue alone defines both forms. Bytes that do not decode
// give a null document.
json encodeValue(const Value& value) {
    std::vector<std::uint8_t> bytes;
    cbor::Writer w(bytes);
    writeValue(w, value);
    return cbor::decode(bytes).value_or(json());
}

std::optional<Value> decodeValue(const json& encoded) {
    std::vector<std::uint8_t> bytes;
    if (!cbor::encode(encoded, bytes)) {
        return std::nullopt;
    }
    cbor::Reader r(bytes);
    auto value = readValue(r);
    // The value must use up all the bytes; anything left over makes the whole input invalid.
    return value && r.atEnd() ? value : std::nullopt;
}

// On false the buffer may already hold part of a message, so it must not be sent.
bool encodeRequest(const Request& request, std::vector<std::uint8_t>& frame) {
    frame::begin(frame);
    cbor::Writer w(frame);
    if (request.op == Op::Control) {
        w.map(3);
        w.text("id");
        w.unsignedInt(request.id);
        w.text("op");
        w.unsignedInt(static_cast<std::uint8_t>(request.op));
        w.text("ctl");
        if (!cbor::encode(request.control, frame)) {
            return false;
        }
    } else {
        // A Get has six entries, or seven with a qualifier; a Set has seven. A qualifier on a Set
        // is not written, so it must not raise the count.
        const bool carries = request.op == Op::Set || request.qualifier.has_value();
        w.map(carries ? 7 : 6);
        w.text("id");
        w.unsignedInt(request.id);
        w.text("op");
        w.unsignedInt(static_cast<std::uint8_t>(request.op));
        w.text("obj");
        w.unsignedInt(request.object);
        w.text("sel");
        w.unsignedInt(request.address.selector);
        w.text("scp");
        w.unsignedInt(request.address.scope);
        w.text("el");
        w.unsignedInt(request.address.element);
        if (request.op == Op::Set) {
            w.text("v");
            writeValue(w, request.value);
        } else if (request.qualifier) {
            w.text("q");
            writeValue(w, *request.qualifier);
        }
    }
    return frame::seal(frame, frame::kMaxRequestPayload);
}

bool encodeAnswer(const Answer& answer, std::vector<std::uint8_t>& frame) {
    frame::begin(frame);
    cbor::Writer w(frame);
    // Null means there is no control result: the key is left out, and the decoder's Answer keeps
    // its default null, so both ends agree.
    const bool control = !answer.control.is_null();
    // Counts exactly the keys written below: a failed Get has two, a successful one three with
    // "v".
    w.map(2 + (answer.value ? 1 : 0) + (control ? 1 : 0));
    w.text("id");
    w.unsignedInt(answer.id);
    w.text("st");
    w.signedInt(answer.status);
    if (answer.value) {
        w.text("v");
        writeValue(w, *answer.value);
    }
    if (control) {
        w.text("ctl");
        if (!cbor::encode(answer.control, frame)) {
            return false;
        }
    }
    return frame::seal(frame, frame::kMaxPayload);
}

std::optional<Request> decodeRequest(std::span<const std::uint8_t> payload) {
    // A request is a map (CBOR major type 5): anything else is refused at its first byte,
    // without reading the rest.
    constexpr unsigned kMajorMap = 5;
    // The top three bits hold the major type: 0xA3 >> 5 is 5, a map, while 0x83 >> 5 is 4, an
    // array.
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
    if (id == nullptr || opField == nullptr || !readUnsigned32(*id, request.id) ||
        !readUnsigned32(*opField, op) || op > static_cast<std::uint32_t>(Op::Control)) {
        return std::nullopt;
    }
    // The bound above leaves only 0, 1 or 2, so the cast yields a named Op.
    request.op = static_cast<Op>(op);
    if (request.op == Op::Control) {
        // A control needs only this field besides id and op; address fields are not looked at.
        const json* control = field(*message, "ctl");
        if (control == nullptr || !control->is_object()) {
            return std::nullopt;
        }
        request.control = *control;
        return request;
    }
    const json* object = field(*message, "obj");
    const json* selector = field(*message, "sel");
    const json* scope = field(*message, "scp");
    const json* element = field(*message, "el");
    if (object == nullptr || selector == nullptr || scope == nullptr || element == nullptr ||
        !readUnsigned32(*object, request.object) ||
        !readUnsigned32(*selector, request.address.selector) ||
        !readUnsigned32(*scope, request.address.scope) ||
        !readUnsigned32(*element, request.address.element)) {
        return std::nullopt;
    }
    if (request.op == Op::Set) {
        const json* value = field(*message, "v");
        // Turns the JSON back into bytes for readValue, so a request's value meets the same tag
        // and range rules as an answer's.
        auto decoded = value != nullptr ? decodeValue(*value) : std::nullopt;
        if (!decoded) {
            return std::nullopt;
        }
        request.value = std::move(*decoded);
    } else if (const json* qualifier = field(*message, "q")) {
        // A missing qualifier is fine, but a malformed one refuses the request, which would
        // otherwise run as an unqualified Get.
        request.qualifier = decodeValue(*qualifier);
        if (!request.qualifier) {
            return std::nullopt;
        }
    }
    return request;
}

std::optional<Answer> decodeAnswer(std::span<const std::uint8_t> payload) {
    cbor::Reader r(payload);
    std::size_t entries = 0;
    if (!r.map(entries)) {
        return std::nullopt;
    }
    Answer answer;
    // Zero is a valid id and the status starts as kOk, so the defaults cannot show that a key was
    // absent; these flags do. If a key is repeated, the last one wins.
    bool hasId = false;
    bool hasStatus = false;
    std::string key;
    for (std::size_t i = 0; i < entries; ++i) {
        if (!r.text(key)) {
            return std::nullopt;
        }
        if (key == "id") {
            hasId = readUnsigned32(r, answer.id);
            if (!hasId) {
                return std::nullopt;
            }
        } else if (key == "st") {
            hasStatus = readSigned32(r, answer.status);
            if (!hasStatus) {
                return std::nullopt;
            }
        } else if (key == "v") {
            answer.value = readValue(r);
            if (!answer.value) {
                return std::nullopt;
            }
        } else if (key == "ctl") {
            // A control's result is JSON: its bytes are handed to the document decoder.
            const std::size_t from = r.offset();
            // Skipping moves the reader past one whole item without building it, so the two
            // offsets bound exactly the bytes to decode. The depth is one less because the
            // answer's map already takes a level.
            if (!r.skip(cbor::kMaxDepth - 1)) {
                return std::nullopt;
            }
            auto control = cbor::decode(r.bytes().subspan(from, r.offset() - from));
            if (!control) {
                return std::nullopt;
            }
            answer.control = std::move(*control);
        } else if (!r.skip(cbor::kMaxDepth - 1)) {
            // An unknown key is ignored as long as its value can be stepped over; otherwise the
            // next key could not be found.
            return std::nullopt;
        }
    }
    // Bytes after the map's last entry make the answer invalid, even with both required keys
    // present.
    if (!hasId || !hasStatus || !r.atEnd()) {
        return std::nullopt;
    }
    return answer;
}

}  // namespace tavrin::hal::wire
