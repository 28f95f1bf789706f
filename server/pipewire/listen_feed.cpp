/*
 * Passes audio from one writer to one reader through a ring, without locks. write() sends a block
 * through the listen level into the ring and advances written_; read() copies out what waits, pads
 * with silence and advances read_. Each side stores only its own counter, with release order once
 * it is done with the samples, and the other side loads it with acquire. The counters are not
 * wrapped at the ring's size: only positions are taken modulo kCapacity.
 */
#include "pipewire/listen_feed.h"

#include <algorithm>

namespace tavrin::pw {
namespace {

// Blocks that may wait in the ring before the oldest are skipped.
constexpr std::size_t kMostBlocksWaiting = 3;

// A load and a store, not one atomic addition: enough because only read() adds to these counters.
void addRelaxed(std::atomic<std::uint64_t>& counter, std::uint64_t amount) {
    counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

}  // namespace

ListenFeed::ListenFeed() {
    for (auto& plane : ring_) {
        plane.assign(kCapacity, 0.0F);
    }
    for (auto& plane : scratch_) {
        plane.assign(kLargestBlock, 0.0F);
    }
    level_.target.store(0.0F, std::memory_order_relaxed);
    level_.current = 0.0F;
}

std::array<float*, kAudioChannels> ListenFeed::scratch() {
    return {scratch_[0].data(), scratch_[1].data()};
}

void ListenFeed::write(std::span<const float* const> planes, std::size_t frames) {
    const std::size_t written = written_.load(std::memory_order_relaxed);
    const std::size_t waiting = written - read_.load(std::memory_order_acquire);
    // What does not fit is cut from the block's end, so unread audio is not overwritten: with
    // 32000 frames waiting, 768 of 1024 are kept.
    frames = std::min(frames, kCapacity - waiting);
    const std::size_t at = written % kCapacity;
    // 256 frames at position 32700 split into 68 there and 188 at the start.
    const std::size_t first = std::min(frames, kCapacity - at);
    // Two stretches where the ring wraps; the level's ramp spans the first.
    for (const auto& [from, count, to] : {std::array<std::size_t, 3>{0, first, at},
                                          std::array<std::size_t, 3>{first, frames - first, 0}}) {
        if (count == 0) {
            continue;
        }
        std::array<const float*, kAudioChannels> in{};
        std::array<float*, kAudioChannels> out{};
        for (std::size_t p = 0; p < kAudioChannels; ++p) {
            in[p] = p < planes.size() && planes[p] != nullptr ? planes[p] + from : nullptr;
            out[p] = ring_[p].data() + to;
        }
        processBlock(level_, in, out, count);
    }
    written_.store(written + frames, std::memory_order_release);
}

void ListenFeed::read(std::span<float* const> out, std::size_t frames) {
    const std::size_t written = written_.load(std::memory_order_acquire);
    std::size_t read = read_.load(std::memory_order_relaxed);
    std::size_t waiting = written - read;
    // Starting, and when the ring has gathered too much, the stream plays from where one block
    // and the margin wait: no later than the order of the cycle's two ends makes it.
    const bool starting = !playing_ && waiting >= frames + kMargin;
    playing_ = playing_ || starting;
    if (starting || (playing_ && waiting > kMostBlocksWaiting * frames + kMargin)) {
        // With blocks of 256, 900 waiting frames exceed 3 * 256 + 64 = 832: 580 are passed over
        // and 320 stay.
        const std::size_t skip = waiting - (frames + kMargin);
        read += skip;
        waiting -= skip;
        if (!starting) {
            addRelaxed(skippedFrames_, skip);
        }
    }
    const std::size_t taken = playing_ ? std::min(frames, waiting) : 0;
    // After a short block the stream falls silent until a block and the margin wait again.
    if (playing_ && taken < frames) {
        addRelaxed(shortBlocks_, 1);
        playing_ = false;
    }
    const std::size_t at = read % kCapacity;
    const std::size_t first = std::min(taken, kCapacity - at);
    for (std::size_t p = 0; p < out.size(); ++p) {
        float* plane = out[p];
        if (plane == nullptr) {
            continue;
        }
        const std::size_t copied = p < kAudioChannels ? taken : 0;
        if (copied > 0) {
            std::copy_n(ring_[p].data() + at, first, plane);
            std::copy_n(ring_[p].data(), copied - first, plane + first);
        }
        // Covers the whole plane while nothing plays, and planes the ring does not have.
        std::fill(plane + copied, plane + frames, 0.0F);
    }
    read_.store(read + taken, std::memory_order_release);
}

}  // namespace tavrin::pw
