/*
 * Keeps two independent tables by property selector, faults and fixed answers, for get() and set()
 * to consult; an empty result leaves the property to its real behaviour.
 */
#include "sim/fault_injection.h"

#include <utility>

namespace tavrin::sim {

void FaultInjection::setFault(std::uint32_t selector, bool onGet, bool onSet, hal::Status status) {
    if (status == hal::status::kOk || (!onGet && !onSet)) {
        clearFault(selector);
        return;
    }
    // Replaces the earlier fault whole: a set-only fault after a get-only one lets gets through
    // again.
    faults_[selector] = Fault{onGet, onSet, status};
}

void FaultInjection::clearFault(std::uint32_t selector) {
    faults_.erase(selector);
}

void FaultInjection::setAnswer(std::uint32_t selector, std::optional<hal::Value> value) {
    if (value) {
        answers_[selector] = std::move(*value);
    } else {
        answers_.erase(selector);
    }
}

std::optional<hal::Status> FaultInjection::get(std::uint32_t selector, hal::Value& out) const {
    // A fault on sets alone falls through to the fixed answer. A failing status leaves `out`
    // untouched.
    if (const auto fault = faults_.find(selector); fault != faults_.end() && fault->second.onGet) {
        return fault->second.status;
    }
    if (const auto answer = answers_.find(selector); answer != answers_.end()) {
        out = answer->second;
        return hal::status::kOk;
    }
    return std::nullopt;
}

std::optional<hal::Status> FaultInjection::set(std::uint32_t selector) const {
    // Fixed answers play no part here, so they never stop a set.
    if (const auto fault = faults_.find(selector); fault != faults_.end() && fault->second.onSet) {
        return fault->second.status;
    }
    return std::nullopt;
}

}  // namespace tavrin::sim
