// When the desktop's view of the channels' volumes catches up with them. A fader moved 25 times a
// second, or a script setting gains as fast as it can, would otherwise send every step to both
// nodes, and every program watching the desktop's volumes (the session manager first) would wake
// for each: the audio follows each change at once, the desktop's view at most once an interval,
// with every channel that changed meanwhile. A change after a quiet interval is shown at once.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "contract/properties.h"

namespace tavrin::pw {

class VolumeViewThrottle {
  public:
    using Clock = std::chrono::steady_clock;
    using Channels = std::array<bool, driver::kChannels>;

    explicit VolumeViewThrottle(Clock::duration interval) : interval_(interval) {}

    // Channel `index`'s gain or mute changed at `now`.
    void changed(int index, Clock::time_point now);
    // Channel `index` was shown at once, out of turn: what it had pending is shown already.
    void shownAtOnce(int index) { pending_[static_cast<std::size_t>(index)] = false; }
    // When what changed since the last show is due; empty when nothing has.
    [[nodiscard]] std::optional<Clock::time_point> due() const { return due_; }
    // The channels whose volumes are to be shown now, none before they are due; from then on
    // they count as shown.
    Channels take(Clock::time_point now);

  private:
    Clock::duration interval_;
    Channels pending_{};
    std::optional<Clock::time_point> due_;
    Clock::time_point lastShown_ = Clock::time_point::min();  // never, at first
};

}  // namespace tavrin::pw
