// One channel as PipeWire sees it: a sink that programs play into and a source that programs
// record from, two streams of this process. The sink's process call triggers the source's in the
// same graph cycle, and the source's moves that cycle's audio through the channel's fader, so a
// recorder hears a player with no added latency.
//
// Created, renamed and destroyed on the control thread (the daemon's); the process calls run on
// PipeWire's real-time thread and touch only the streams' buffers and the channel's
// ChannelAudio.
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <string>

#include "pipewire/audio_path.h"

namespace tavrin::pw {

// Node names: "tavrin_N" for the sink, "tavrin_N.source" for the source (channel N = 1..16).
std::string sinkNodeName(int channel);
std::string sourceNodeName(int channel);

class ChannelNodes {
  public:
    ChannelNodes(int channel, ChannelAudio& audio) : channel_(channel), audio_(audio) {}
    ~ChannelNodes() { close(); }
    ChannelNodes(const ChannelNodes&) = delete;
    ChannelNodes& operator=(const ChannelNodes&) = delete;
    ChannelNodes(ChannelNodes&&) = delete;
    ChannelNodes& operator=(ChannelNodes&&) = delete;

    // Creates both nodes on `core`, described as `description`, running at `rate`. False (and
    // nothing left behind) when PipeWire refuses.
    bool open(pw_core* core, const std::string& description, std::uint32_t rate);
    void close();
    bool isOpen() const { return sink_ != nullptr; }
    // Both nodes' description, live.
    void describe(const std::string& description);
    std::uint32_t rate() const { return rate_; }

    // The nodes' global IDs once PipeWire has announced them, else SPA_ID_INVALID.
    std::uint32_t sinkId() const;
    std::uint32_t sourceId() const;

  private:
    static void onSinkProcess(void* data);
    static void onSourceProcess(void* data);
    static void onSinkParam(void* data, std::uint32_t id, const spa_pod* param);
    static void onSourceParam(void* data, std::uint32_t id, const spa_pod* param);
    void passLatency(pw_stream* to, const spa_pod* param);

    int channel_;
    ChannelAudio& audio_;
    std::uint32_t rate_ = 0;
    pw_stream* sink_ = nullptr;    // plays into the channel: a capture stream, Audio/Sink
    pw_stream* source_ = nullptr;  // records from it: a playback stream, Audio/Source
    spa_hook sinkListener_{};
    spa_hook sourceListener_{};
    pw_stream_events sinkEvents_{};
    pw_stream_events sourceEvents_{};
};

}  // namespace tavrin::pw
