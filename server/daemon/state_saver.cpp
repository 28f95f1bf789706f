#include "state_saver.h"

#include <algorithm>
#include <utility>

namespace tavrin::daemon {

StateSaver::StateSaver(std::string path, core::Log& log, std::chrono::milliseconds retry,
                       Write write, std::chrono::milliseconds stopPatience)
    : path_(std::move(path)),
      log_(log),
      retry_(retry),
      write_(std::move(write)),
      stopPatience_(stopPatience),
      thread_([this] { run(); }) {}

StateSaver::~StateSaver() {
    finish();
}

void StateSaver::queue(nlohmann::json snapshot) {
    {
        const std::lock_guard lock(mutex_);
        if (finishing_) {
            return;
        }
        waiting_ = std::move(snapshot);
        fresh_ = true;
    }
    wake_.notify_one();
}

bool StateSaver::finish() {
    {
        const std::lock_guard lock(mutex_);
        if (!finishing_) {
            finishing_ = true;
            giveUpAt_ = Clock::now() + stopPatience_;
        }
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
    const std::lock_guard lock(mutex_);
    return !waiting_.has_value();
}

std::string StateSaver::problem() const {
    const std::lock_guard lock(mutex_);
    return lastProblem_;
}

void StateSaver::run() {
    std::unique_lock lock(mutex_);
    bool retrying = false;
    bool triedAtEnd = false;
    Clock::time_point retryAt{};
    for (;;) {
        if (retrying) {
            // A newer snapshot is tried at once, and so is a failed one when the end comes; after
            // that, the same one again at its time.
            wake_.wait_until(lock, retryAt,
                             [this, &triedAtEnd] { return fresh_ || (finishing_ && !triedAtEnd); });
        } else {
            wake_.wait(lock, [this] { return fresh_ || finishing_; });
        }
        if (!waiting_) {
            return;  // finishing, with everything on disk
        }
        nlohmann::json snapshot = std::move(*waiting_);
        waiting_.reset();
        fresh_ = false;
        triedAtEnd = finishing_;

        lock.unlock();
        const core::StateSave saved = write_(path_, snapshot);
        report(saved);
        lock.lock();
        lastProblem_ = saved.problem;

        retrying = !saved.ok();
        if (!retrying) {
            continue;
        }
        if (!waiting_) {
            waiting_ = std::move(snapshot);
        }
        const auto now = Clock::now();
        // A disk that keeps failing must not keep the driver from ending.
        if (finishing_ && now >= giveUpAt_) {
            return;
        }
        retryAt = now + retry_;
        if (finishing_) {
            retryAt = std::min({now + kStopRetry, retryAt, giveUpAt_});
        }
    }
}

// On the saver's thread, outside the lock: a log line may wait for whoever reads the log, and
// the loop must not wait with it. Only this thread changes lastProblem_, so it reads it freely.
void StateSaver::report(const core::StateSave& saved) const {
    if (saved.ok()) {
        if (!lastProblem_.empty()) {
            log_.notice(path_ + " is saved again");
        }
    } else if (saved.problem != lastProblem_) {
        log_.error("cannot save " + path_ + ": " + saved.problem +
                   "; the last changes are not on disk; still serving, and trying again");
    }
}

}  // namespace tavrin::daemon
