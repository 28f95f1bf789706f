#include "pipewire/channel_cycle.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tavrin::pw {
namespace {

// Each plane of a buffer as a float pointer, within what the buffer holds; the frames all
// planes hold.
template <std::size_t N>
std::size_t planes(spa_buffer* buffer, std::array<float*, N>& out, std::size_t& count,
                   bool forWriting) {
    count = std::min<std::size_t>(buffer->n_datas, N);
    std::size_t frames = SIZE_MAX;
    for (std::size_t p = 0; p < count; ++p) {
        spa_data& d = buffer->datas[p];
        if (d.data == nullptr) {
            count = p;
            break;
        }
        std::uint32_t offset = 0;
        std::uint32_t size = d.maxsize;
        if (!forWriting) {
            offset = std::min(d.chunk->offset, d.maxsize);
            size = std::min(d.chunk->size, d.maxsize - offset);
        }
        out[p] = static_cast<float*>(SPA_PTROFF(d.data, offset, void));
        frames = std::min<std::size_t>(frames, size / sizeof(float));
    }
    return count == 0 ? 0 : frames;
}

}  // namespace

void startSource(pw_stream* sink, pw_stream* source, CycleCounts& counts) {
    if (pw_stream_trigger_process(source) < 0) {
        countOne(counts.sourceNotStarted);
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(sink)) {
            pw_stream_queue_buffer(sink, buffer);
        }
    }
}

void passBlock(pw_stream* sink, pw_stream* source, ChannelAudio& audio, CycleCounts& counts,
               ListenFeed& listen, std::size_t& lastFrames) {
    // The newest block the sink has; older ones a late cycle left behind go back unread, so
    // that the path never lags behind the graph.
    pw_buffer* in = nullptr;
    while (pw_buffer* newer = pw_stream_dequeue_buffer(sink)) {
        if (in != nullptr) {
            pw_stream_queue_buffer(sink, in);
            countOne(counts.blocksPassedOver);
        }
        in = newer;
    }
    pw_buffer* out = pw_stream_dequeue_buffer(source);
    countOne(counts.run);
    if (in == nullptr) {
        countOne(counts.withoutBlock);
    }
    if (out == nullptr) {
        countOne(counts.withoutBuffer);
    }

    std::array<float*, kAudioChannels> inPlanes{};
    std::array<float*, kAudioChannels> outPlanes{};
    std::size_t inCount = 0;
    std::size_t outCount = 0;
    std::size_t frames = SIZE_MAX;
    if (in != nullptr) {
        frames = std::min(frames, planes(in->buffer, inPlanes, inCount, false));
    }
    if (out != nullptr) {
        const std::size_t room = planes(out->buffer, outPlanes, outCount, true);
        // Without a block from the sink, one cycle of silence: as many frames as the graph asks
        // for (or the previous block had), not the whole buffer, which would add its length to
        // the latency.
        const std::size_t cycle = out->requested > 0 ? out->requested : lastFrames;
        frames = std::min(frames, in != nullptr ? room : std::min(room, cycle));
    }
    if (frames == SIZE_MAX) {
        frames = 0;
    }
    if (in != nullptr) {
        lastFrames = frames;
    }
    const std::array<const float*, kAudioChannels> played{inPlanes[0], inPlanes[1]};
    // With no recorder's buffer to fill, the listener's block is worked out where the feed has
    // room for it.
    const bool feeding = listen.feeding();
    if (feeding && out == nullptr) {
        frames = std::min(frames, ListenFeed::kLargestBlock);
        outPlanes = listen.scratch();
        outCount = kAudioChannels;
    }
    processBlock(audio, {played.data(), inCount}, {outPlanes.data(), outCount}, frames);
    if (feeding) {
        listen.write({outPlanes.data(), outCount}, frames);
    }

    if (out != nullptr) {
        for (std::size_t p = 0; p < outCount; ++p) {
            spa_chunk* chunk = out->buffer->datas[p].chunk;
            chunk->offset = 0;
            chunk->size = static_cast<std::uint32_t>(frames * sizeof(float));
            chunk->stride = sizeof(float);
        }
        pw_stream_queue_buffer(source, out);
    }
    if (in != nullptr) {
        pw_stream_queue_buffer(sink, in);
    }
}

}  // namespace tavrin::pw
