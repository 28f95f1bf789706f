// What makes the simulated driver play an older, broken or odd driver for tests: a property that
// fails with a status on get and/or set, and a property whose gets answer a fixed value, on every
// object that has it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "contract/hal.h"

namespace tavrin::sim {

class FaultInjection {
  public:
    // The property fails with `status` on get and/or set. Neither get nor set, or status 0,
    // clears the fault.
    void setFault(std::uint32_t selector, bool onGet, bool onSet, hal::Status status);
    void clearFault(std::uint32_t selector);
    // Gets of the property answer exactly `value`, with status 0; nullopt restores the real
    // answer. A fault takes precedence.
    void setAnswer(std::uint32_t selector, std::optional<hal::Value> value);

    // What a get of the property answers instead of the real answer: a status, with `out`
    // filled when it is 0; empty for the real answer.
    [[nodiscard]] std::optional<hal::Status> get(std::uint32_t selector, hal::Value& out) const;
    // The status a set of the property fails with; empty when the set goes through.
    [[nodiscard]] std::optional<hal::Status> set(std::uint32_t selector) const;

  private:
    struct Fault {
        bool onGet = false;
        bool onSet = false;
        hal::Status status = 0;
    };

    std::map<std::uint32_t, Fault> faults_;
    std::map<std::uint32_t, hal::Value> answers_;
};

}  // namespace tavrin::sim
