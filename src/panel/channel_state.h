// What a channel's state label says, and how a refresh's lookups change it. A lookup that got no
// answer is not an answer: it never makes a channel look hidden or idle.
#pragma once

#include <optional>

namespace tavrin::panel {

enum class ChannelState { kIdle, kInUse, kHidden };

// The state after one refresh, from the state shown before it. `deviceFound` is nullopt when the
// device lookup got no answer, false when the driver hides the channel; `inUse` is nullopt when
// that read got no answer (or there is no device to ask).
ChannelState stateAfter(ChannelState shown, std::optional<bool> deviceFound,
                        std::optional<bool> inUse);

}  // namespace tavrin::panel
