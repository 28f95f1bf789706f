// A volume or mute set on one of a channel's nodes from outside, and the channel's volume it
// makes. Besides the volume a desktop shows and sets (one factor per audio channel) a node has a
// master volume, which the converter in front of it multiplies in and which no desktop shows: a
// master volume set there is the same change of the channel's volume, and the node's master goes
// back to unity, so that the fader stays the only gain the audio passes.
#pragma once

#include <optional>

namespace tavrin::pw {

// What was set; what was not is empty.
struct DesktopChange {
    std::optional<float> factor;  // the loudest of the node's channel volumes, as desktops read it
    std::optional<float> master;  // the node's master volume
    std::optional<bool> mute;
};

// The channel's volume factor after `change`, the channel's being `current`; empty when the change
// sets no volume. A master volume scales the channel volumes set with it, or else the current one.
std::optional<float> changedFactor(const DesktopChange& change, float current);

// The volume factor both nodes show for a channel at `gainDb` (unmuted: the mute is shown apart).
float shownFactor(float gainDb);

// The channel's gain after `change`, the channel's being `currentDb`; empty when the change leaves
// the volume the nodes show as it is (a mute alone, or with the shown volume sent back beside
// it). Such a change keeps the gain exactly: derived again from its float factor, a gain can
// move by a float step, and a desktop mute and unmute would not give back the gain set.
std::optional<float> changedGain(const DesktopChange& change, float currentDb);

}  // namespace tavrin::pw
