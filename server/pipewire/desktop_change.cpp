/*
 * Turns a volume set from outside into a channel gain by way of the linear factor the nodes show.
 */
#include "pipewire/desktop_change.h"

#include "core/levels.h"

namespace tavrin::pw {

std::optional<float> changedFactor(const DesktopChange& change, float current) {
    if (!change.factor && !change.master) {
        return std::nullopt;
    }
    // With a current factor of 0.5, a master of 0.5 alone gives 0.25; a factor of 0.8 set beside
    // it gives 0.4.
    return change.factor.value_or(current) * change.master.value_or(1.0F);
}

float shownFactor(float gainDb) {
    return static_cast<float>(core::faderFactor(gainDb, false));
}

std::optional<float> changedGain(const DesktopChange& change, float currentDb) {
    const float current = shownFactor(currentDb);
    const std::optional<float> factor = changedFactor(change, current);
    if (!factor || *factor == current) {
        return std::nullopt;
    }
    return core::gainForFactor(*factor);
}

}  // namespace tavrin::pw
