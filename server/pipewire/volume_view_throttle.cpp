/*
 * Gathers changed channels behind one shared due time, which the first change sets and take()
 * clears.
 */
#include "pipewire/volume_view_throttle.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tavrin::pw {

void VolumeViewThrottle::changed(int index, Clock::time_point now) {
    pending_[static_cast<std::size_t>(index)] = true;
    if (!due_) {
        // With a 250 ms interval, a change 100 ms after the last show waits another 150 ms.
        due_ = std::max(now, lastShown_ + interval_);
    }
}

VolumeViewThrottle::Channels VolumeViewThrottle::take(Clock::time_point now) {
    if (!due_ || now < *due_) {
        return {};
    }
    due_.reset();
    lastShown_ = now;
    return std::exchange(pending_, Channels{});
}

}  // namespace tavrin::pw
