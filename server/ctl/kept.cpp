/*
 * Compares a written per-channel array with the one read back, entry by entry, and returns the
 * held value wherever the two differ. keptEntries first turns away other selectors and values that
 * are not arrays; same then judges each pair by the selector's meaning, with numberOf bringing the
 * number types to double.
 */
#include "kept.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "contract/properties.h"

namespace tavrin::ctl {
namespace {

namespace sel = driver::selector;

std::optional<double> numberOf(const hal::Entry& entry) {
    const auto* number = std::get_if<hal::Number>(&entry);
    if (number == nullptr) {
        return std::nullopt;
    }
    return std::visit([](auto v) { return static_cast<double>(v); }, number->value);
}

bool same(std::uint32_t selector, const hal::Entry& written, const hal::Entry& held) {
    if (selector == sel::kNames) {
        return written == held;
    }
    const auto a = numberOf(written);
    const auto b = numberOf(held);
    // Text in a numeric property gives no number, so it counts as different even when both sides
    // hold the same text.
    if (!a || !b) {
        return false;
    }
    // Narrowing comes first: a written double -6.3 and a held float -6.3f differ as doubles but
    // match as floats.
    if (selector == sel::kGains) {
        return static_cast<float>(*a) == static_cast<float>(*b);
    }
    return (*a != 0.0) == (*b != 0.0);
}

}  // namespace

bool perChannel(std::uint32_t selector) {
    return selector == sel::kNames || selector == sel::kVisible || selector == sel::kGains ||
           selector == sel::kMutes;
}

std::vector<KeptEntry> keptEntries(std::uint32_t selector, const hal::Value& written,
                                   const hal::Value& readBack) {
    const auto* wrote = std::get_if<hal::Array>(&written);
    const auto* held = std::get_if<hal::Array>(&readBack);
    if (!perChannel(selector) || wrote == nullptr || held == nullptr) {
        return {};
    }
    // Bounds the loop by the shortest of the three, so a short read-back is never indexed past its
    // end.
    const std::size_t count =
        std::min({wrote->size(), held->size(), static_cast<std::size_t>(driver::kChannels)});
    std::vector<KeptEntry> kept;
    for (std::size_t k = 0; k < count; ++k) {
        if (!same(selector, (*wrote)[k], (*held)[k])) {
            kept.push_back({static_cast<int>(k) + 1, (*held)[k]});
        }
    }
    return kept;
}

bool refusal(std::uint32_t selector) {
    return selector == sel::kVisible;
}

}  // namespace tavrin::ctl
