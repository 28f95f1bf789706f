/*
 * Turns the loosely typed values that sets carry into vectors of one type, or into nothing. The
 * per-channel readers differ only in the conversion they hand to entriesOf, which does the array
 * check, the cut to the channel count and the stop at the first bad entry. Numbers are widened to
 * double first, then narrowed to a float or tested against zero. Nothing here keeps state, so
 * calls can come in any order.
 */
#include "core/set_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

#include "contract/name_rule.h"
#include "contract/properties.h"
#include "contract/utf8.h"

namespace tavrin::core {
namespace {

// Calls `convert` on each applied entry; nullopt as soon as one does not convert.
template <typename T, typename Convert>
std::optional<std::vector<T>> entriesOf(const hal::Value& value, Convert convert) {
    const auto* array = std::get_if<hal::Array>(&value);
    if (array == nullptr) {
        return std::nullopt;
    }
    // Entries past the limit are not even looked at: of 20 entries with a bad 18th, the first 16
    // still convert. A shorter array gives a shorter vector, and an empty one an empty vector
    // rather than nullopt, so callers must go by the size they get.
    const std::size_t count = std::min(array->size(), static_cast<std::size_t>(driver::kChannels));
    std::vector<T> out;
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        std::optional<T> entry = convert((*array)[k]);
        if (!entry) {
            return std::nullopt;
        }
        out.push_back(std::move(*entry));
    }
    return out;
}

std::optional<double> finiteNumberOf(const hal::Entry& entry) {
    const auto* number = std::get_if<hal::Number>(&entry);
    if (number == nullptr) {
        return std::nullopt;
    }
    const double v = numberValue(*number);
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

double numberValue(const hal::Number& number) {
    return std::visit([](auto v) { return static_cast<double>(v); }, number.value);
}

std::optional<float> finiteFloat(double value) {
    // The range is checked before the cast, because converting a double beyond the float range is
    // undefined behaviour: 1e39 is finite as a double but ends here as nullopt.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

std::optional<std::vector<std::string>> namesOf(const hal::Value& value) {
    return entriesOf<std::string>(value, [](const hal::Entry& e) -> std::optional<std::string> {
        const auto* text = std::get_if<std::string>(&e);
        if (text == nullptr || !acceptableName(*text)) {
            return std::nullopt;
        }
        return *text;
    });
}

std::optional<std::vector<float>> floatsOf(const hal::Value& value) {
    return entriesOf<float>(value, [](const hal::Entry& e) -> std::optional<float> {
        const std::optional<double> v = finiteNumberOf(e);
        return v ? finiteFloat(*v) : std::nullopt;
    });
}

std::optional<std::vector<std::string>> outputNamesOf(const hal::Value& value) {
    return entriesOf<std::string>(value, [](const hal::Entry& e) -> std::optional<std::string> {
        const auto* text = std::get_if<std::string>(&e);
        // The empty string skips both name checks, since it stands for the default output.
        if (text == nullptr ||
            (!text->empty() && (!acceptableName(*text) || isChannelDeviceName(*text)))) {
            return std::nullopt;
        }
        return *text;
    });
}

bool isChannelDeviceName(std::string_view name) {
    constexpr std::string_view kPrefix = "tavrin_";
    constexpr std::string_view kSourceSuffix = ".source";
    if (!name.starts_with(kPrefix)) {
        return false;
    }
    std::string_view number = name.substr(kPrefix.size());
    if (number.ends_with(kSourceSuffix)) {
        number.remove_suffix(kSourceSuffix.size());
    }
    int n = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    // The order matters: for "tavrin_" the number is empty, from_chars reports an error, and
    // front() is not reached, which would be undefined on an empty view. "tavrin_16.source"
    // passes; "tavrin_17" is out of range, "tavrin_3x" leaves a character unread, and "tavrin_03"
    // is refused for its leading zero although it parses as 3.
    return ec == std::errc{} && end == number.data() + number.size() && number.front() != '0' &&
           n >= 1 && n <= driver::kChannels;
}

std::optional<std::vector<bool>> flagsOf(const hal::Value& value) {
    return entriesOf<bool>(value, [](const hal::Entry& e) -> std::optional<bool> {
        const std::optional<double> v = finiteNumberOf(e);
        return v ? std::optional<bool>(*v != 0.0) : std::nullopt;
    });
}

bool acceptableName(std::string_view name) {
    // The length is tested first, so the two scans run over at most kMaxNameBytes bytes.
    return name.size() <= kMaxNameBytes && contract::validUtf8(name) &&
           !contract::hasControlCharacter(name);
}

// Depends on the contents alone, as WriteJournal::record needs: it adds this size when a record
// enters and computes it again to subtract when the record is dropped, so differing answers would
// make its total drift. Two strings of 3 and 5 bytes in an array count as one Value, two entries
// and 8 bytes.
std::size_t approximateSize(const hal::Value& value) {
    constexpr std::size_t kEntry = sizeof(hal::Entry);
    std::size_t size = sizeof(hal::Value);
    if (const auto* text = std::get_if<std::string>(&value)) {
        size += text->size();
    } else if (const auto* array = std::get_if<hal::Array>(&value)) {
        for (const hal::Entry& e : *array) {
            size += kEntry;
            if (const auto* s = std::get_if<std::string>(&e)) {
                size += s->size();
            }
        }
    }
    return size;
}

}  // namespace tavrin::core
