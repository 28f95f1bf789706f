#include "state_saver.h"

#include <utility>

namespace tavrin::daemon {

StateSaver::StateSaver(std::string path, std::ostream& log, std::chrono::milliseconds retry,
                       Write write)
    : path_(std::move(path)), log_(log), retry_(retry), write_(std::move(write)), thread_([this] {
          run();
      }) {}

StateSaver::~StateSaver() {
    finish();
}

void StateSaver::hand(nlohmann::json snapshot) {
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
        finishing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
    const std::lock_guard lock(mutex_);
    return !waiting_.has_value();
}

void StateSaver::run() {
    std::unique_lock lock(mutex_);
    bool retrying = false;
    Clock::time_point retryAt{};
    const auto ready = [this] { return fresh_ || finishing_; };
    for (;;) {
        if (retrying) {
            wake_.wait_until(lock, retryAt, ready);
        } else {
            wake_.wait(lock, ready);
        }
        if (!waiting_) {
            return;  // finishing, with everything on disk
        }
        // A write begun once finishing is the last try: a disk that keeps failing must not keep
        // the driver from ending.
        const bool last = finishing_;
        nlohmann::json snapshot = std::move(*waiting_);
        waiting_.reset();
        fresh_ = false;

        lock.unlock();
        const core::StateSave saved = write_(path_, snapshot);
        report(saved);
        lock.lock();

        retrying = !saved.ok();
        if (retrying) {
            if (!waiting_) {
                waiting_ = std::move(snapshot);
            }
            retryAt = Clock::now() + retry_;
        }
        if (last) {
            return;
        }
    }
}

void StateSaver::report(const core::StateSave& saved) {
    std::string line;
    if (saved.ok()) {
        if (!lastProblem_.empty()) {
            line = "tavrin-driverd: " + path_ + " is saved again\n";
            lastProblem_.clear();
        }
    } else if (saved.problem != lastProblem_) {
        line = "tavrin-driverd: cannot save " + path_ + ": " + saved.problem +
               "; still serving, and trying again\n";
        lastProblem_ = saved.problem;
    }
    if (!line.empty()) {
        // One insertion, so that a line never interleaves with the loop's own.
        log_ << line << std::flush;
    }
}

}  // namespace tavrin::daemon
