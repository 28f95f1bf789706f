#include "pipewire/pacer.h"

#include <string>

#include "pipewire/node_properties.h"

namespace tavrin::pw {

bool Pacer::pace(bool looped, pw_core* core, pw_stream* source) {
    const bool wasAsked = asked();
    if (refusedNow_) {
        drop();
    }
    if (!looped) {
        drop();
    } else if (filter_ == nullptr && core != nullptr && source != nullptr) {
        ask(core, source);
    }
    return asked() != wasAsked;
}

// The source is started once a cycle, by the sink or by the pacer, never twice (its node would
// tell the graph twice in one cycle that it is done): while the one hands over to the other,
// both may run in one cycle, in either order.
bool Pacer::firstStartIn(std::uint64_t cycle) {
    return cycle == 0 || startedIn_.exchange(cycle, std::memory_order_relaxed) != cycle;
}

// The pacer only starts the source once it runs (see stateChanged): PipeWire may still refuse
// its node, and then says so only later.
void Pacer::ask(pw_core* core, pw_stream* source) {
    source_ = source;
    const std::string name = sinkNodeName(channel_) + ".pacer";
    filter_ = pw_filter_new(core, name.c_str(), pacerProperties(channel_));
    if (filter_ != nullptr) {
        events_ = pw_filter_events{};
        events_.version = PW_VERSION_FILTER_EVENTS;
        events_.process = onProcess;
        events_.state_changed = onState;
        pw_filter_add_listener(filter_, &listener_, &events_, this);
    }
    if (filter_ == nullptr ||
        pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) {
        log_.error("PipeWire refused channel " + std::to_string(channel_) + "'s pacer");
        drop();
    }
}

// The sink starts the source again before the pacer goes: never a cycle in which neither does,
// and never one in which both do (see firstStartIn).
void Pacer::drop() {
    running_.store(false, std::memory_order_release);
    if (filter_ != nullptr) {
        spa_hook_remove(&listener_);
        pw_filter_destroy(filter_);
        filter_ = nullptr;
    }
    listener_ = spa_hook{};
    refusedNow_ = false;
    source_ = nullptr;
}

// The pacer starts the source once PipeWire runs it, until it goes; refused or gone, the sink
// starts it again. A refused pacer is destroyed at the next pace(), not inside its own event.
void Pacer::stateChanged(pw_filter_state state, const char* error) {
    if (state == PW_FILTER_STATE_STREAMING) {
        running_.store(true, std::memory_order_release);
    }
    if (state != PW_FILTER_STATE_ERROR && state != PW_FILTER_STATE_UNCONNECTED) {
        return;
    }
    running_.store(false, std::memory_order_release);
    const bool wasAsked = asked();
    refusedNow_ = true;
    if (state == PW_FILTER_STATE_ERROR) {
        log_.error("PipeWire refused channel " + std::to_string(channel_) + "'s pacer" +
                   (error != nullptr ? std::string(": ") + error : std::string()) +
                   "; the channel is not paced");
    }
    if (wasAsked && refused_) {
        refused_();
    }
}

void Pacer::onProcess(void* data, spa_io_position* position) {
    auto* self = static_cast<Pacer*>(data);
    const std::uint64_t cycle = position != nullptr ? position->clock.nsec : 0;
    if (self->running() && self->firstStartIn(cycle)) {
        pw_stream_trigger_process(self->source_);
    }
}

void Pacer::onState(void* data, pw_filter_state /*old*/, pw_filter_state state, const char* error) {
    static_cast<Pacer*>(data)->stateChanged(state, error);
}

}  // namespace tavrin::pw
