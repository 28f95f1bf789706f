/*
 * Converts between JSON and property values in both directions. On the way in, valueFromJson looks
 * up the number type by selector, then sends array items to entryOf, single numbers to scalarOf
 * and objects to typedValue, where the JSON names its own type. A helper that cannot convert
 * returns empty and fills error, and its callers pass that on, so one bad entry rejects a whole
 * array. On the way out, convert walks the value for both output forms, and a function given by
 * the caller decides how a hal::Number is written.
 */
#include "value_json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>

#include "contract/properties.h"

namespace tavrin::ctl {
namespace {

using nlohmann::json;

// The type a plain JSON number is converted to. Guess leaves the choice to the form of the number
// itself.
enum class Kind { UInt32, Float64, String, Int32, Float32, Guess };

struct PropertyType {
    Kind kind = Kind::Guess;
    bool array = false;
};

// For the per-channel selectors the kind is that of one entry. A selector not listed gets Guess,
// so its values are still accepted.
PropertyType typeOf(std::uint32_t selector) {
    namespace sel = driver::selector;
    switch (selector) {
        case sel::kNames:
            return {Kind::String, true};
        case sel::kVisible:
        case sel::kMutes:
            return {Kind::Int32, true};
        case sel::kGains:
        case sel::kLevels:
            return {Kind::Float32, true};
        case sel::kNominalSampleRate:
            return {Kind::Float64, false};
        case sel::kRunningSomewhere:
        case sel::kPlugInForBundleId:
        case sel::kDeviceForUid:
            return {Kind::UInt32, false};
        default:
            return {};
    }
}

// A number given in JSON (or, when `nonFinite` allows, one of the strings "nan", "inf", "-inf").
std::optional<double> numberOf(const json& j, bool nonFinite) {
    // Booleans count as 1 and 0 wherever a number is expected.
    if (j.is_boolean()) {
        return j.get<bool>() ? 1.0 : 0.0;
    }
    if (j.is_number()) {
        return j.get<double>();
    }
    if (nonFinite && j.is_string()) {
        const auto& text = j.get_ref<const std::string&>();
        if (text == "nan") {
            return std::numeric_limits<double>::quiet_NaN();
        }
        if (text == "inf") {
            return std::numeric_limits<double>::infinity();
        }
        if (text == "-inf") {
            return -std::numeric_limits<double>::infinity();
        }
    }
    return std::nullopt;
}

// Accepts a number by its value, however JSON stores it, if it fits Int exactly. For
// std::uint32_t, 5, 5.0 and true pass, while -1, 1.5 and 4294967296 fail with an error.
template <class Int>
std::optional<Int> integerOf(const json& j, std::string& error) {
    if (j.is_boolean()) {
        return static_cast<Int>(j.get<bool>() ? 1 : 0);
    }
    // Must come before the signed test, because is_number_integer is true for unsigned numbers
    // too. Read as signed, 18446744073709551615 would become -1 and pass as a 32-bit integer.
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            return static_cast<Int>(v);
        }
    } else if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
            v <= static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
            return static_cast<Int>(v);
        }
    } else if (j.is_number_float()) {
        const double v = j.get<double>();
        // The range is checked before the cast, since converting an out-of-range double to an
        // integer is undefined. Both limits of a 32-bit type are exact as doubles.
        if (std::isfinite(v) && v == std::floor(v) &&
            v >= static_cast<double>(std::numeric_limits<Int>::min()) &&
            v <= static_cast<double>(std::numeric_limits<Int>::max())) {
            return static_cast<Int>(v);
        }
    }
    error = j.dump() + " is not a " +
            (std::is_signed_v<Int> ? std::string("32-bit integer") : std::string("UInt32"));
    return std::nullopt;
}

std::optional<double> float64Of(const json& j, bool nonFinite, std::string& error) {
    auto v = numberOf(j, nonFinite);
    // Plain numbers must be finite; the message points to the typed form, where {"f32":"nan"} is
    // accepted.
    if (!v || (!nonFinite && !std::isfinite(*v))) {
        error = j.dump() + " is not a number" + (nonFinite ? "" : " (typed form for nan/inf)");
        return std::nullopt;
    }
    return v;
}

std::optional<float> float32Of(const json& j, bool nonFinite, std::string& error) {
    auto v = float64Of(j, nonFinite, error);
    if (!v) {
        return std::nullopt;
    }
    // A finite double such as 1e39 has no float to convert to, and the cast would be undefined.
    // NaN and the infinities exist as floats and pass.
    if (std::isfinite(*v) &&
        std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max())) {
        error = j.dump() + " is out of a 32-bit float's range";
        return std::nullopt;
    }
    return static_cast<float>(*v);
}

// {"u32": ...} and friends. Inside an array only numbers are allowed, and "f64" names one.
std::optional<hal::Value> typedValue(const json& j, bool inArray, std::string& error) {
    // The single key names the type, so an empty object or one with two keys is refused.
    if (!j.is_object() || j.size() != 1) {
        error = j.dump() + " is not a typed value";
        return std::nullopt;
    }
    const auto item = j.begin();
    const std::string& key = item.key();
    const json& payload = item.value();
    if (key == "i32") {
        auto v = integerOf<std::int32_t>(payload, error);
        return v ? std::optional<hal::Value>(hal::Number{*v}) : std::nullopt;
    }
    if (key == "f32") {
        auto v = float32Of(payload, true, error);
        return v ? std::optional<hal::Value>(hal::Number{*v}) : std::nullopt;
    }
    // The key f64 has two meanings: inside an array it is a hal::Number holding a double, at the
    // top level a bare double, handled further down. There n64 names the hal::Number.
    if (key == "n64" || (inArray && key == "f64")) {
        auto v = float64Of(payload, true, error);
        return v ? std::optional<hal::Value>(hal::Number{*v}) : std::nullopt;
    }
    // Every form accepted before this point yields a hal::Number, which entryOf relies on: a bare
    // double or UInt32 returned for an array entry would make its std::get throw.
    if (inArray) {
        error = j.dump() + ": arrays hold strings and numbers (i32, f32, f64)";
        return std::nullopt;
    }
    if (key == "f64") {
        auto v = float64Of(payload, true, error);
        return v ? std::optional<hal::Value>(*v) : std::nullopt;
    }
    if (key == "u32") {
        auto v = integerOf<std::uint32_t>(payload, error);
        return v ? std::optional<hal::Value>(*v) : std::nullopt;
    }
    error = "unknown type \"" + key + "\" (u32, f64, n64, i32, f32)";
    return std::nullopt;
}

// A plain number where the property's type is not known: integers stay integers.
std::optional<hal::Entry> guessedEntry(const json& j, std::string& error) {
    // 3 becomes a 32-bit integer, while 3000000000 does not fit and goes on to become a double. In
    // that case error keeps the text of the first try although a value is returned, so callers
    // must judge by the optional alone.
    if (j.is_number_integer() || j.is_boolean()) {
        auto v = integerOf<std::int32_t>(j, error);
        if (v) {
            return hal::Number{*v};
        }
    }
    auto v = float64Of(j, false, error);
    return v ? std::optional<hal::Entry>(hal::Number{*v}) : std::nullopt;
}

std::optional<hal::Entry> entryOf(const json& j, Kind kind, std::string& error) {
    // Text stays text whatever the kind: a plain "inf" among gains is a string entry, and the
    // number needs {"f32":"inf"}.
    if (j.is_string()) {
        return j.get<std::string>();
    }
    if (j.is_object()) {
        auto typed = typedValue(j, true, error);
        if (!typed) {
            return std::nullopt;
        }
        return std::get<hal::Number>(*typed);
    }
    if (!j.is_number() && !j.is_boolean()) {
        error = j.dump() + " cannot be an array entry";
        return std::nullopt;
    }
    switch (kind) {
        case Kind::Int32: {
            auto v = integerOf<std::int32_t>(j, error);
            return v ? std::optional<hal::Entry>(hal::Number{*v}) : std::nullopt;
        }
        case Kind::Float32: {
            auto v = float32Of(j, false, error);
            return v ? std::optional<hal::Entry>(hal::Number{*v}) : std::nullopt;
        }
        case Kind::Float64: {
            auto v = float64Of(j, false, error);
            return v ? std::optional<hal::Entry>(hal::Number{*v}) : std::nullopt;
        }
        // Besides Guess, this takes the kinds without a case of their own, so a plain number in an
        // array of names is guessed too.
        default:
            return guessedEntry(j, error);
    }
}

std::optional<hal::Value> scalarOf(const json& j, Kind kind, std::string& error) {
    switch (kind) {
        case Kind::UInt32: {
            auto v = integerOf<std::uint32_t>(j, error);
            return v ? std::optional<hal::Value>(*v) : std::nullopt;
        }
        case Kind::Float64: {
            auto v = float64Of(j, false, error);
            return v ? std::optional<hal::Value>(*v) : std::nullopt;
        }
        // entryOf can also return text, but scalarOf is called with numbers and booleans only, so
        // the entry holds a hal::Number and std::get cannot throw.
        case Kind::Int32:
        case Kind::Float32: {
            auto entry = entryOf(j, kind, error);
            return entry ? std::optional<hal::Value>(std::get<hal::Number>(*entry)) : std::nullopt;
        }
        default:
            // A property of unknown type: a count or ID if it looks like one, else a Float64.
            if (j.is_number_unsigned()) {
                // 7 becomes the UInt32 7, whereas -7, 1.5, true and 4294967296 end up as Float64.
                auto v = integerOf<std::uint32_t>(j, error);
                if (v) {
                    return *v;
                }
            }
            auto v = float64Of(j, false, error);
            return v ? std::optional<hal::Value>(*v) : std::nullopt;
    }
}

// JSON has no notation for these values, and the library would print them as null. The words are
// the ones numberOf reads, so typed output can be given back as input.
json plainNumber(double v) {
    if (std::isnan(v)) {
        return "nan";
    }
    if (std::isinf(v)) {
        return v > 0 ? "inf" : "-inf";
    }
    return v;
}

// A float32 as the shortest decimal that reads back as the same float, so a gain written as
// -6.3f shows as -6.3 rather than as its exact binary expansion.
json plainFloat(float f) {
    if (!std::isfinite(f)) {
        return plainNumber(static_cast<double>(f));
    }
    char text[64];
    const auto printed = std::to_chars(std::begin(text), std::end(text), f);
    // Starts as the exact widening, which stays if printing fails. For -6.3f the text is "-6.3",
    // read back as the double -6.3 instead of about -6.30000019.
    double shortest = static_cast<double>(f);
    if (printed.ec == std::errc()) {
        std::from_chars(std::begin(text), printed.ptr, shortest);
    }
    return shortest;
}

json plainNumberOf(const hal::Number& number) {
    return std::visit(
        [](auto v) -> json {
            using T = decltype(v);
            if constexpr (std::is_same_v<T, std::int32_t>) {
                return v;
            } else if constexpr (std::is_same_v<T, float>) {
                return plainFloat(v);
            } else {
                return plainNumber(v);
            }
        },
        number.value);
}

json typedNumberOf(const hal::Number& number, bool inArray) {
    return std::visit(
        [inArray](auto v) -> json {
            using T = decltype(v);
            if constexpr (std::is_same_v<T, std::int32_t>) {
                return {{"i32", v}};
            } else if constexpr (std::is_same_v<T, float>) {
                return {{"f32", plainFloat(v)}};
            } else {
                // The name follows the position, mirroring typedValue, so that what is printed
                // reads back as the same type.
                return {{inArray ? "f64" : "n64", plainNumber(v)}};
            }
        },
        number.value);
}

// numberForm is called only for a hal::Number, with true when it is an array entry. Bare UInt32
// and Float64 values are written here, wrapped in their type's key when typed is set.
template <class NumberForm>
json convert(const hal::Value& value, NumberForm numberForm, bool typed) {
    return std::visit(
        [&](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::uint32_t>) {
                return typed ? json{{"u32", v}} : json(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return typed ? json{{"f64", plainNumber(v)}} : plainNumber(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                // Strings look the same in both forms, since JSON already tells them from numbers.
                return v;
            } else if constexpr (std::is_same_v<T, hal::Number>) {
                return numberForm(v, false);
            } else {
                // The remaining alternative is the array. Starting from json::array() makes an
                // empty one print as [] rather than null.
                json entries = json::array();
                for (const hal::Entry& entry : v) {
                    if (const auto* text = std::get_if<std::string>(&entry)) {
                        entries.push_back(*text);
                    } else {
                        entries.push_back(numberForm(std::get<hal::Number>(entry), true));
                    }
                }
                return entries;
            }
        },
        value);
}

}  // namespace

std::optional<hal::Value> valueFromJson(const json& j, std::uint32_t selector, std::string& error) {
    const PropertyType type = typeOf(selector);
    // The shape of the JSON picks the path, and the selector only supplies the type for plain
    // numbers. A string or a typed object is therefore taken as it stands for any selector.
    if (j.is_array()) {
        hal::Array array;
        array.reserve(j.size());
        for (const json& item : j) {
            auto entry = entryOf(item, type.kind, error);
            if (!entry) {
                return std::nullopt;
            }
            array.push_back(std::move(*entry));
        }
        return array;
    }
    if (j.is_string()) {
        return j.get<std::string>();
    }
    if (j.is_object()) {
        return typedValue(j, false, error);
    }
    if (j.is_number() || j.is_boolean()) {
        return scalarOf(j, type.kind, error);
    }
    error = j.dump() + " is not a property value";
    return std::nullopt;
}

json plainJson(const hal::Value& value) {
    // The lambda drops the position flag because a plain number is written alike inside and
    // outside an array; the typed form needs it.
    return convert(
        value, [](const hal::Number& n, bool /*inArray*/) { return plainNumberOf(n); }, false);
}

json typedJson(const hal::Value& value) {
    return convert(value, typedNumberOf, true);
}

}  // namespace tavrin::ctl
