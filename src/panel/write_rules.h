// What the panel writes back to the driver: for each channel what the user set there, or exactly
// what the driver last reported there. A channel the driver gave no value for (a read that got
// no answer, or an entry missing from a short one) shows the contract's default, which is
// nobody's value; writing it would erase the driver's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace tavrin::panel {

template <class T, std::size_t N>
using Learnt = std::array<std::optional<T>, N>;

// Whether every channel has a value.
template <class T, std::size_t N>
bool complete(const Learnt<T, N>& values) {
    return std::ranges::all_of(values,
                               [](const std::optional<T>& value) { return value.has_value(); });
}

// Each channel's value from `first` where it has one, else from `then`; nothing when a channel
// has neither, so that a write carrying all channels waits until every one of them is known.
template <class T, std::size_t N>
std::optional<std::array<T, N>> everyChannel(const Learnt<T, N>& first, const Learnt<T, N>& then) {
    std::array<T, N> all{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<T>& value = first[i] ? first[i] : then[i];
        if (!value) {
            return std::nullopt;
        }
        all[i] = *value;
    }
    return all;
}

// What a write carries for every channel: its value where the panel knows one (the user's, or
// the driver's as last read); elsewhere the driver's value read again now, as it gave it, which
// `show(c, value)` puts on screen. Nothing while a channel is still unknown: a read that failed,
// or an entry it did not give, is nobody's value.
template <class T, std::size_t N, class ReadAgain, class Show>
std::optional<std::array<T, N>> everyChannelKnown(const Learnt<T, N>& known, ReadAgain readAgain,
                                                  Show show) {
    Learnt<T, N> again{};
    if (!complete(known)) {
        if (const std::optional<Learnt<T, N>> read = readAgain()) {
            for (std::size_t c = 0; c < N; ++c) {
                if (!known[c] && (*read)[c]) {
                    again[c] = (*read)[c];
                    show(c, *again[c]);
                }
            }
        }
    }
    return everyChannel(known, again);
}

}  // namespace tavrin::panel
