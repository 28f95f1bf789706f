#include "state_keeper.h"

#include <utility>

#include "core/state_file.h"

namespace tavrin::daemon {

StateKeeper::StateKeeper(core::Driver& driver, std::string path, std::ostream& log,
                         std::chrono::milliseconds interval)
    : driver_(driver), path_(std::move(path)), log_(log), interval_(interval) {}

void StateKeeper::load() {
    const core::StateLoad loaded = core::loadStateFile(path_);
    switch (loaded.outcome) {
        case core::StateLoad::Outcome::Missing:
            break;
        case core::StateLoad::Outcome::Loaded:
            if (!driver_.restore(loaded.state)) {
                log_ << "tavrin-driverd: " << path_ << " holds no driver state; using defaults\n";
            }
            break;
        case core::StateLoad::Outcome::Damaged:
            log_ << "tavrin-driverd: " << loaded.message << "; starting from defaults\n";
            break;
    }
    // Whatever was restored is what the file says; nothing to write back yet.
    driver_.markSaved();
}

std::optional<StateKeeper::Clock::time_point> StateKeeper::due() const {
    if (!driver_.unsaved()) {
        return std::nullopt;
    }
    if (!lastSave_) {
        return Clock::time_point::min();
    }
    return *lastSave_ + interval_;
}

void StateKeeper::tick(Clock::time_point now) {
    const auto when = due();
    if (when && *when <= now) {
        save(now);
    }
}

bool StateKeeper::flush() {
    return !driver_.unsaved() || save(Clock::now());
}

bool StateKeeper::save(Clock::time_point now) {
    lastSave_ = now;
    const core::StateSave saved = core::saveStateFile(path_, driver_.persistent());
    if (saved.ok()) {
        driver_.markSaved();
        if (!lastProblem_.empty()) {
            log_ << "tavrin-driverd: " << path_ << " is saved again\n";
            lastProblem_.clear();
        }
        return true;
    }
    if (saved.problem != lastProblem_) {
        log_ << "tavrin-driverd: cannot save " << path_ << ": " << saved.problem
             << "; still serving, and trying again\n";
        lastProblem_ = saved.problem;
    }
    return false;
}

}  // namespace tavrin::daemon
