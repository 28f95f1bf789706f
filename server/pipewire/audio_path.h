// What happens to a channel's audio on its way from the sink that programs play into to the
// source that programs record from: the fader's gain (moved to without a click) and the peak the
// meter reports. Runs on PipeWire's real-time thread, so nothing here allocates, locks, logs or
// makes a system call; the control side and the audio side meet only in the atomics of
// ChannelAudio.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>

namespace tavrin::pw {

// Every channel is stereo.
inline constexpr std::size_t kAudioChannels = 2;

struct ChannelAudio {
    // Written by the control side: the linear factor the audio moves to (0 when muted or at
    // the fader's bottom).
    std::atomic<float> target{1.0F};
    // Raised by the audio side, taken (and reset to 0) by the control side's levels read: the
    // largest absolute post-fader sample since the previous take.
    std::atomic<float> peak{0.0F};
    // Audio side only: the factor the previous block ended at.
    float current = 1.0F;
    // Set by the control side when the channel's audio stopped (its nodes paused): the next
    // block starts at the target. A ramp smooths a change within running audio; after a pause
    // there is none to smooth, and a ramp from the old factor would let a mute made meanwhile
    // pass the first block of what is played next.
    std::atomic<bool> settle{false};
};
static_assert(std::atomic<float>::is_always_lock_free);

// Copies one block of planar audio from `in` to `out` (as many planes as both have, `frames`
// samples each; extra output planes are silenced) through the channel's fader: the factor
// moves linearly from where the previous block ended to the target across this block, so a
// change costs no click and takes at most one block; after `settle` the block is at the target
// throughout. Raises the channel's peak. A missing input
// plays silence; with no output the block is still metered.
void processBlock(ChannelAudio& audio, std::span<const float* const> in,
                  std::span<float* const> out, std::size_t frames);

// The peak since the previous take, and a fresh start for the next one.
float takePeak(ChannelAudio& audio);

}  // namespace tavrin::pw
