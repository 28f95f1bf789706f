/*
 * Carries the driver's state between memory and its file: load() restores it, and later changes go
 * out as snapshots to the saver's thread. The driver's unsaved mark steers this: due() turns it
 * into a deadline, tick() acts on that, and save() clears it. load() clears it too, so it belongs
 * before any change worth keeping.
 */
#include "state_keeper.h"

#include <utility>

#include "core/state_file.h"

namespace tavrin::daemon {

// The saver is built from the members, since `path` has been moved from by then, so they must stay
// declared before it. The interval is also its retry wait.
StateKeeper::StateKeeper(core::Driver& driver, std::string path, core::Log& log,
                         std::chrono::milliseconds interval, StateSaver::Write write,
                         std::chrono::milliseconds stopPatience)
    : driver_(driver),
      path_(std::move(path)),
      log_(log),
      interval_(interval),
      saver_(path_, log_, interval_, std::move(write), stopPatience) {}

void StateKeeper::load() {
    const core::StateLoad loaded = core::loadStateFile(path_);
    switch (loaded.outcome) {
        case core::StateLoad::Outcome::Missing:
            break;
        case core::StateLoad::Outcome::Loaded:
            if (!driver_.restore(loaded.state)) {
                log_.warning(path_ + " holds no driver state; using defaults");
            }
            break;
        case core::StateLoad::Outcome::Damaged:
            log_.warning(loaded.message + "; starting from defaults");
            break;
    }
    // Whatever was restored is what the file says; nothing to write back yet.
    driver_.markSaved();
}

void StateKeeper::clearUnfinishedSaves() {
    const std::vector<std::string> removed = core::removeUnfinishedSaves(path_);
    if (removed.empty()) {
        return;
    }
    std::string names;
    for (const std::string& name : removed) {
        names += (names.empty() ? "" : ", ") + name;
    }
    log_.notice("removed what unfinished saves of " + path_ + " left: " + names);
}

nlohmann::json StateKeeper::describe() const {
    nlohmann::json file = {{"path", path_}};
    const std::string why = problem();
    file["saved"] = why.empty();
    if (!why.empty()) {
        file["problem"] = why;
    }
    return file;
}

std::optional<StateKeeper::Clock::time_point> StateKeeper::due() const {
    if (!driver_.unsaved()) {
        return std::nullopt;
    }
    if (!lastSave_) {
        return Clock::time_point::min();
    }
    // With 200 ms and a save at 1000, a change at 1050 waits until 1200; one at 1500 is already
    // due.
    return *lastSave_ + interval_;
}

void StateKeeper::tick(Clock::time_point now) {
    const auto when = due();
    if (when && *when <= now) {
        save(now);
    }
}

bool StateKeeper::flush() {
    // Queued before finish(), because the saver ignores later snapshots.
    if (driver_.unsaved()) {
        save(Clock::now());
    }
    return saver_.finish();
}

// What the driver holds now is the saver's to write: the driver has nothing unsaved until its
// next change, and a failed write is the saver's to try again.
void StateKeeper::save(Clock::time_point now) {
    // Counted from the hand-over, so a slow write does not delay the next one's due time.
    lastSave_ = now;
    saver_.queue(driver_.persistent());
    driver_.markSaved();
}

}  // namespace tavrin::daemon
