// The volume and mute the desktop sees on a channel's nodes, and what it sets there. Both nodes
// show the channel's fader and mute, and neither applies them: PipeWire's converter in front of
// each stream is told to apply unity (its "soft" volume, its master volume) while reporting the
// fader's factor, so the fader acts once, in the audio path, whichever side the desktop moved.
// The sink's monitor, which desktops offer as a microphone, is scaled by the reported volume and
// mute, so it too passes the fader, and by nothing else.
#pragma once

#include <pipewire/stream.h>

#include "pipewire/desktop_change.h"

namespace tavrin::pw {

// What both nodes show the desktop as the channel's volume: a linear factor and a mute.
struct NodeVolume {
    float factor = 1.0F;
    bool mute = false;
};

// The stream shows `volume` and applies unity: the fader acts once, in the audio path. Every
// other gain the converter has (its master volume, the monitor's own volume and mute) is unity
// too, whatever was set there before. False, and nothing set, while the stream does not know its
// converter's controls yet.
bool setVolumeControls(pw_stream* stream, NodeVolume volume);

// The volumes and mute a Props object from outside carries; empty fields for what it does not.
DesktopChange readDesktopChange(const spa_pod* param);

}  // namespace tavrin::pw
