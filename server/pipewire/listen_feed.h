// What a channel's listener hears on its way from the channel's cycle to the stream that plays
// it on an output: each block the channel's recorders get, through the listen level, into a ring
// the listening stream plays from. Both ends run on PipeWire's real-time thread and in the same
// graph cycle (the stream is in the channel's group), but in no fixed order, and the channel's
// blocks and the stream's may differ by a frame or two while a resampler sits on either side.
// So the stream starts playing once its block and a small margin wait in the ring, from the
// newest of them, and when more than a few blocks gather (a cycle that ran the channel twice)
// it skips the oldest: listening is the margin late when the channel runs first in a cycle,
// a block and the margin when the stream does, and never drifts later.
//
// The ring is allocated once, on the control thread; nothing afterwards allocates, locks or
// makes a system call.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pipewire/audio_path.h"

namespace tavrin::pw {

class ListenFeed {
  public:
    // Frames a plane: two of the largest blocks PipeWire hands a channel at 96 kHz.
    static constexpr std::size_t kCapacity = 32768;
    // The largest block the channel computes for the feed alone.
    static constexpr std::size_t kLargestBlock = kCapacity / 2;
    // Frames beyond one block the stream waits for before it plays.
    static constexpr std::size_t kMargin = 64;

    ListenFeed();

    // ---- Control thread ----
    // Whether the channel feeds the ring: only while its listening stream runs.
    void setFeeding(bool on) { feeding_.store(on, std::memory_order_release); }
    // The linear factor of the listen level (0 is silence).
    void setLevel(float factor) { level_.target.store(factor, std::memory_order_relaxed); }
    // Blocks the stream played short for want of audio, and frames it skipped to catch up
    // (not counting those it passed over to start).
    [[nodiscard]] std::uint64_t shortBlocks() const {
        return shortBlocks_.load(std::memory_order_relaxed);
    }
    [[nodiscard]] std::uint64_t skippedFrames() const {
        return skippedFrames_.load(std::memory_order_relaxed);
    }

    // ---- Real-time thread: the channel's side ----
    [[nodiscard]] bool feeding() const { return feeding_.load(std::memory_order_acquire); }
    // Where the channel computes a block for the feed when it has no buffer of its own to fill.
    [[nodiscard]] std::array<float*, kAudioChannels> scratch();
    // One block, as the channel's recorders get it; frames beyond the ring's room are dropped.
    void write(std::span<const float* const> planes, std::size_t frames);

    // ---- Real-time thread: the stream's side ----
    // Fills `frames` of every plane of `out`: the oldest audio waiting, or silence while the
    // feed is starting or has run dry.
    void read(std::span<float* const> out, std::size_t frames);

  private:
    std::array<std::vector<float>, kAudioChannels> ring_;
    std::array<std::vector<float>, kAudioChannels> scratch_;
    // Frames ever written and read; their difference is what waits in the ring.
    std::atomic<std::size_t> written_{0};
    std::atomic<std::size_t> read_{0};
    std::atomic<bool> feeding_{false};
    // The writer's side only: the listen level, moved to without a click like the fader.
    ChannelAudio level_{};
    // The reader's side only: whether it plays or waits for the ring to fill.
    bool playing_ = false;
    std::atomic<std::uint64_t> shortBlocks_{0};
    std::atomic<std::uint64_t> skippedFrames_{0};
};
static_assert((ListenFeed::kCapacity & (ListenFeed::kCapacity - 1)) == 0);

}  // namespace tavrin::pw
