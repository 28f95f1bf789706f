// What each channel's cycles lost since the driver started, counted where it happens on
// PipeWire's real-time thread and read on the control thread. A recording with a cycle of
// silence in it was either handed silence by its player or lost the cycle here: these counts
// tell the one from the other without a measuring build.
#pragma once

#include <atomic>
#include <cstdint>

namespace tavrin::pw {

struct CycleCounts {
    // Source cycles run: each hands the channel's recorders one block.
    std::atomic<std::uint64_t> run{0};
    // Source cycles in which the sink held no block (an idle sink has its silence to hand on):
    // the recorders were handed a cycle of silence in place of what was played.
    std::atomic<std::uint64_t> withoutBlock{0};
    // Source cycles with no free buffer to fill: the recorders lost the cycle.
    std::atomic<std::uint64_t> withoutBuffer{0};
    // Sink cycles whose source could not be started: the block went back unheard.
    std::atomic<std::uint64_t> sourceNotStarted{0};
    // Blocks the sink held beside a newer one when the source ran (a late cycle left them
    // behind), given back unread: the recorders never got them, and hear a jump, not a gap.
    std::atomic<std::uint64_t> blocksPassedOver{0};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// Real-time thread, the counters' only writer: a plain load and store, no locked instruction.
inline void countOne(std::atomic<std::uint64_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace tavrin::pw
