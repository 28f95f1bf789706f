// Keeps the driver's state file in step with the driver, coalescing bursts: the first change is
// saved at once, later ones at most once per interval, so a fader drag that sets gains 25 times a
// second costs a few atomic saves, not one fsync per write. The writing itself is the saver's,
// away from the loop (see state_saver.h).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/driver.h"
#include "core/log.h"
#include "state_saver.h"

namespace tavrin::daemon {

class StateKeeper {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultInterval{200};

    StateKeeper(
        core::Driver& driver, std::string path, core::Log& log,
        std::chrono::milliseconds interval = kDefaultInterval,
        StateSaver::Write write =
            [](const std::string& path, const nlohmann::json& state) {
                return core::saveStateFile(path, state);
            },
        std::chrono::milliseconds stopPatience = StateSaver::kStopPatience);

    // Restores the driver from the file; a damaged file is set aside (and said so in the log) and
    // the driver keeps its defaults.
    void load();
    // Removes what saves of this file left when the driver was killed in the middle of one. Only
    // once the driver owns its socket: a second one starting beside it must not take a save's
    // file from under the first.
    void clearUnfinishedSaves();
    // When the next save is due; nullopt while there is nothing to save.
    std::optional<Clock::time_point> due() const;
    // Hands the driver's state to the saver if a save is due at `now`.
    void tick(Clock::time_point now);
    // Saves what is unsaved and waits for the saver to end (at the end), trying a failing disk
    // for up to the stop patience; false when the last state is not on disk.
    bool flush();
    // Why the last changes are not on disk; "" when they are, or are on their way.
    std::string problem() const { return saver_.problem(); }
    // For `state`: {"path", "saved"} and, when not saved, "problem".
    nlohmann::json describe() const;

    const std::string& path() const { return path_; }

  private:
    void save(Clock::time_point now);

    core::Driver& driver_;
    std::string path_;
    core::Log& log_;
    std::chrono::milliseconds interval_;
    std::optional<Clock::time_point> lastSave_;
    StateSaver saver_;
};

}  // namespace tavrin::daemon
