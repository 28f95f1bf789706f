// What paces a channel while programs close a loop through it. A program that records from the
// source and plays into the sink closes a loop that PipeWire's graph cannot see: to it the source
// waits on the sink's trigger, the sink on the program, and the program on the source, and none of
// them ever runs. While such a loop lasts a node of the channel's own, with no ports, starts the
// source at the beginning of each cycle with the block the sink took in the previous one, one
// cycle later, as the nodes then report.
//
// Asked for and dropped on the control thread; its process call, and running() and
// firstStartIn(), on PipeWire's real-time thread.
#pragma once

#include <pipewire/filter.h>
#include <pipewire/stream.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "core/log.h"

namespace tavrin::pw {

class Pacer {
  public:
    // Called on the control thread when a pacer that was asked for is refused or gone.
    using Refused = std::function<void()>;

    Pacer(int channel, core::Log& log, Refused refused)
        : channel_(channel), log_(log), refused_(std::move(refused)) {}
    ~Pacer() { drop(); }
    Pacer(const Pacer&) = delete;
    Pacer& operator=(const Pacer&) = delete;
    Pacer(Pacer&&) = delete;
    Pacer& operator=(Pacer&&) = delete;

    // Whether programs close a loop through the channel. The channel is paced once its pacer
    // runs, until it is told otherwise or PipeWire refuses the pacer; a refused pacer is asked
    // for again at the next call. A pacer on `core` starts `source`; neither may be null for one
    // to be asked for. True when asked() changed.
    bool pace(bool looped, pw_core* core, pw_stream* source);
    // A pacer is asked for and not refused (it may not run yet).
    [[nodiscard]] bool asked() const { return filter_ != nullptr && !refusedNow_; }

    // Real-time thread: the pacer runs and starts the source, not the sink.
    [[nodiscard]] bool running() const { return running_.load(std::memory_order_acquire); }
    // Real-time thread: whether the source is yet to be started in the cycle that began at
    // `cycle` (the graph clock's nanoseconds; 0 when unknown, always yes).
    bool firstStartIn(std::uint64_t cycle);

  private:
    void ask(pw_core* core, pw_stream* source);
    void drop();
    void stateChanged(pw_filter_state state, const char* error);
    static void onProcess(void* data, spa_io_position* position);
    static void onState(void* data, pw_filter_state old, pw_filter_state state, const char* error);

    int channel_;
    core::Log& log_;
    Refused refused_;
    pw_stream* source_ = nullptr;
    pw_filter* filter_ = nullptr;
    spa_hook listener_{};
    pw_filter_events events_{};
    bool refusedNow_ = false;
    // Set only while the pacer runs: a pacer PipeWire has not started, or has refused, starts
    // nothing, and the sink starts the source.
    std::atomic<bool> running_{false};
    // The cycle in which the source was last started.
    std::atomic<std::uint64_t> startedIn_{0};
};

}  // namespace tavrin::pw
