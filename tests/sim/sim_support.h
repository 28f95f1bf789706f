// Shared by the simulated driver's tests: a clock the test moves by hand, and short forms of the
// property calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/simulated_driver.h"

namespace tavrin::sim::testing {

using Clock = SimulatedDriver::Clock;
using namespace std::chrono_literals;

// The function that now() hands out captures this object's address, so the clock must outlive the
// driver using it and stay in place. A new value of t is seen at the driver's next call of that
// function.
struct FakeClock {
    Clock::time_point t{std::chrono::hours(5)};
    SimulatedDriver::Now now() {
        return [this] { return t; };
    }
};

inline constexpr hal::ObjectId kSystem = hal::kSystemObject;
inline constexpr hal::ObjectId kPlugIn = kPlugInObject;
// Channels count from 1: device(1) is kFirstDevice and device(3) is kFirstDevice + 2. The range
// isn't checked.
constexpr hal::ObjectId device(int channel) {
    return kFirstDevice + static_cast<hal::ObjectId>(channel - 1);
}

struct Answer {
    hal::Status status = 0;
    hal::Value value;
};

inline Answer get(SimulatedDriver& d, hal::ObjectId object, std::uint32_t selector,
                  std::optional<hal::Value> qualifier = std::nullopt) {
    Answer a;
    a.status = d.get(object, hal::Address{selector}, qualifier, a.value);
    return a;
}

inline hal::Status set(SimulatedDriver& d, hal::ObjectId object, std::uint32_t selector,
                       const hal::Value& value) {
    return d.set(object, hal::Address{selector}, value);
}

// Per-channel arrays of one numeric type or of strings.
template <typename T>
hal::Array numbers(const std::vector<T>& values) {
    hal::Array a;
    for (T v : values) {
        // T sets the numeric type stored, and filled() deduces it from its argument: filled(1.0f)
        // makes 16 floats, filled(1.0) 16 doubles.
        a.emplace_back(hal::Number{v});
    }
    return a;
}
template <typename T>
hal::Array filled(T value, std::size_t count = 16) {
    return numbers(std::vector<T>(count, value));
}
inline hal::Array strings(const std::vector<std::string>& values) {
    return hal::Array(values.begin(), values.end());
}

// The strings of a property's array, as a test reads names and outputs back.
inline std::vector<std::string> stringsOf(SimulatedDriver& d, hal::ObjectId object,
                                          std::uint32_t selector) {
    std::vector<std::string> out;
    const Answer a = get(d, object, selector);
    for (const hal::Entry& e : std::get<hal::Array>(a.value)) {
        out.push_back(std::get<std::string>(e));
    }
    return out;
}

inline std::vector<double> numbersOf(const hal::Value& value) {
    std::vector<double> out;
    if (const auto* array = std::get_if<hal::Array>(&value)) {
        for (const hal::Entry& e : *array) {
            const auto* n = std::get_if<hal::Number>(&e);
            out.push_back(
                n == nullptr ? -12345.0
                             : std::visit([](auto v) { return static_cast<double>(v); }, n->value));
        }
    }
    return out;
}

// The levels of one 'mxlv' read, channel 1 first.
inline std::vector<double> readLevels(SimulatedDriver& d) {
    // The status is dropped here; use get() where a test needs to tell why a read gave no levels.
    return numbersOf(get(d, kPlugIn, driver::selector::kLevels).value);
}

}  // namespace tavrin::sim::testing
