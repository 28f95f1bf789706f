// Keeps the driver's state file in step with the driver, coalescing bursts: the first change is
// saved at once, later ones at most once per interval, so a fader drag that sets gains 25 times a
// second costs a few atomic saves, not one fsync per write. The writing itself is the saver's,
// away from the loop (see state_saver.h).
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "core/driver.h"
#include "state_saver.h"

namespace tavrin::daemon {

class StateKeeper {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultInterval{200};

    StateKeeper(
        core::Driver& driver, std::string path, std::ostream& log,
        std::chrono::milliseconds interval = kDefaultInterval,
        StateSaver::Write write = [](const std::string& path, const nlohmann::json& state) {
            return core::saveStateFile(path, state);
        });

    // Restores the driver from the file; a damaged file is set aside (and said so in the log) and
    // the driver keeps its defaults.
    void load();
    // When the next save is due; nullopt while there is nothing to save.
    std::optional<Clock::time_point> due() const;
    // Hands the driver's state to the saver if a save is due at `now`.
    void tick(Clock::time_point now);
    // Saves what is unsaved and waits for the saver to end (at the end); false when the last
    // state is not on disk.
    bool flush();

    const std::string& path() const { return path_; }

  private:
    void save(Clock::time_point now);

    core::Driver& driver_;
    std::string path_;
    std::ostream& log_;
    std::chrono::milliseconds interval_;
    std::optional<Clock::time_point> lastSave_;
    StateSaver saver_;
};

}  // namespace tavrin::daemon
