// One graph cycle of a channel, on PipeWire's real-time thread: the sink's process call starts
// the source's in the same cycle, and the source's moves that cycle's audio from the sink's
// buffer through the channel's fader into its own, so a recorder hears a player with no added
// latency. Touches only the streams' buffers, the channel's ChannelAudio and its CycleCounts.
#pragma once

#include <pipewire/stream.h>

#include <cstddef>

#include "pipewire/audio_path.h"
#include "pipewire/cycle_counts.h"
#include "pipewire/listen_feed.h"

namespace tavrin::pw {

// Starts the source's process call in this cycle; a source that will not take the cycle's
// buffer has the sink's given back, or the sink runs dry.
void startSource(pw_stream* sink, pw_stream* source, CycleCounts& counts);

// The newest block the sink holds, through the fader, into the source's buffer, and to the
// channel's listener while it is fed, whether a recorder takes the block or not. `lastFrames`
// is the frames of the last block that came from the sink, kept between cycles.
void passBlock(pw_stream* sink, pw_stream* source, ChannelAudio& audio, CycleCounts& counts,
               ListenFeed& listen, std::size_t& lastFrames);

}  // namespace tavrin::pw
