// What the panel writes back to the driver: for each channel what the driver last reported there
// or what the user set there. A channel whose read failed and that the user left alone shows the
// contract's default, which is nobody's value; writing it would erase the driver's.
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

// A read's values as learnt: every channel when the read gave them, none when it failed.
template <class T, std::size_t N>
Learnt<T, N> learntFrom(const std::optional<std::array<T, N>>& read) {
    Learnt<T, N> learnt{};
    if (read) {
        for (std::size_t i = 0; i < N; ++i) {
            learnt[i] = (*read)[i];
        }
    }
    return learnt;
}

// What a write carries for every channel: what the panel shows where it knows the driver's value
// or the user set one; elsewhere the driver's value read again now, which `show(c, value)` puts
// on screen, returning it as the panel then holds it. Nothing while a channel is still unknown:
// a read that failed is nobody's value.
template <class T, std::size_t N, class ReadAgain, class Show>
std::optional<std::array<T, N>> everyChannelKnown(const Learnt<T, N>& shown,
                                                  std::array<bool, N>& known, ReadAgain readAgain,
                                                  Show show) {
    Learnt<T, N> again{};
    if (!complete(shown)) {
        if (const std::optional<std::array<T, N>> read = readAgain()) {
            for (std::size_t c = 0; c < N; ++c) {
                if (!known[c]) {
                    again[c] = show(c, (*read)[c]);
                    known[c] = true;
                }
            }
        }
    }
    return everyChannel(shown, again);
}

}  // namespace tavrin::panel
