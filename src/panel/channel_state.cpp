#include "panel/channel_state.h"

namespace tavrin::panel {

ChannelState stateAfter(ChannelState shown, std::optional<bool> deviceFound,
                        std::optional<bool> inUse) {
    if (!deviceFound) {
        return shown;
    }
    if (!*deviceFound) {
        return ChannelState::kHidden;
    }
    if (inUse) {
        return *inUse ? ChannelState::kInUse : ChannelState::kIdle;
    }
    // The channel is there, so no longer hidden; whether a program still uses it is unknown, and
    // a program seen using it is taken to go on until the driver says otherwise.
    return shown == ChannelState::kInUse ? ChannelState::kInUse : ChannelState::kIdle;
}

}  // namespace tavrin::panel
