// Writes the driver's state file on a thread of its own. A save ends in fsync, and on a busy disk
// an fsync can take hundreds of milliseconds; done on the request loop, that stalls every answer
// the panel waits for beyond its bound, and the panel then sees the driver as gone. The loop only
// queues a snapshot, which never waits for the disk.
//
// The saver writes the newest snapshot queued: those that arrive while it writes replace
// one another. A write that fails is tried again after the retry interval, unless a newer snapshot
// replaces it; the log hears of each problem once, as an error, and once of the recovery. Until
// then problem() says why the last changes are not on disk, for whoever asks for the state. At
// the end a failing disk is tried for a bounded time (a full disk may get room from the user or
// a cleaner meanwhile), short of the service manager's own patience with a stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "core/state_file.h"

namespace tavrin::daemon {

class StateSaver {
  public:
    using Write =
        std::function<core::StateSave(const std::string& path, const nlohmann::json& state)>;
    // How long the end keeps trying a disk that refuses the last state, and how often.
    static constexpr std::chrono::milliseconds kStopPatience{5000};
    static constexpr std::chrono::milliseconds kStopRetry{100};

    StateSaver(std::string path, core::Log& log, std::chrono::milliseconds retry, Write write,
               std::chrono::milliseconds stopPatience = kStopPatience);
    ~StateSaver();
    StateSaver(const StateSaver&) = delete;
    StateSaver& operator=(const StateSaver&) = delete;
    StateSaver(StateSaver&&) = delete;
    StateSaver& operator=(StateSaver&&) = delete;

    // Queues `snapshot` as the state to write, in place of any still waiting.
    void queue(nlohmann::json snapshot);
    // Writes what is still waiting, trying a failing disk again for up to the stop patience, and
    // ends the thread. True when the newest snapshot ever queued is on disk, or none was.
    // Snapshots queued later are ignored.
    bool finish();
    // Why the newest snapshot is not on disk, when its last write failed; "" otherwise.
    std::string problem() const;

  private:
    using Clock = std::chrono::steady_clock;

    void run();
    void report(const core::StateSave& saved) const;

    const std::string path_;
    core::Log& log_;
    const std::chrono::milliseconds retry_;
    const Write write_;
    const std::chrono::milliseconds stopPatience_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<nlohmann::json> waiting_;  // the newest snapshot not yet on disk
    bool fresh_ = false;                     // waiting_ was queued since the last write began
    bool finishing_ = false;
    Clock::time_point giveUpAt_{};  // finishing: no write begins after this
    std::string lastProblem_;       // said in the log; cleared by a save that works
    std::thread thread_;            // last: starts once everything it reads is set up
};

}  // namespace tavrin::daemon
