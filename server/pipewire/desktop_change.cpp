#include "pipewire/desktop_change.h"

namespace tavrin::pw {

std::optional<float> changedFactor(const DesktopChange& change, float current) {
    if (!change.factor && !change.master) {
        return std::nullopt;
    }
    return change.factor.value_or(current) * change.master.value_or(1.0F);
}

}  // namespace tavrin::pw
