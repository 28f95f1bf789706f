// Keeps the driver's state file in step with the driver, coalescing bursts: the first change is
// saved at once, later ones at most once per interval, so a fader drag that sets gains 25 times a
// second costs a few atomic saves, not one fsync per write. A save that fails is retried at the
// interval; the log hears of each problem once, and once of the recovery.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "core/driver.h"

namespace tavrin::daemon {

class StateKeeper {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultInterval{200};

    StateKeeper(core::Driver& driver, std::string path, std::ostream& log,
                std::chrono::milliseconds interval = kDefaultInterval);

    // Restores the driver from the file; a damaged file is set aside (and said so in the log) and
    // the driver keeps its defaults.
    void load();
    // When the next save is due; nullopt while there is nothing to save.
    std::optional<Clock::time_point> due() const;
    // Saves if a save is due at `now`.
    void tick(Clock::time_point now);
    // Saves now if anything is unsaved (at the end); false when that save failed.
    bool flush();

    const std::string& path() const { return path_; }

  private:
    bool save(Clock::time_point now);

    core::Driver& driver_;
    std::string path_;
    std::ostream& log_;
    std::chrono::milliseconds interval_;
    std::optional<Clock::time_point> lastSave_;
    std::string lastProblem_;
};

}  // namespace tavrin::daemon
