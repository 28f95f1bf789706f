// One channel as PipeWire sees it: a sink that programs play into and a source that programs
// record from, two streams of this process (see channel_cycle.h for how a cycle's audio passes
// from the one to the other). The desktop sees each node's volume and mute, which show the
// channel's fader (see desktop_volume.h); the nodes pass on the latencies their peers report
// (see latency.h); while programs close a loop through the channel, it is paced (see pacer.h).
//
// Created, renamed and destroyed on the control thread (the daemon's); the process calls run on
// PipeWire's real-time thread and touch only the streams' buffers and the channel's
// ChannelAudio, CycleCounts and ListenFeed.
#pragma once

#include <pipewire/pipewire.h>
#include <spa/param/latency.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "pipewire/audio_path.h"
#include "pipewire/cycle_counts.h"
#include "pipewire/desktop_change.h"
#include "pipewire/desktop_volume.h"
#include "pipewire/listen_feed.h"
#include "pipewire/node_properties.h"
#include "pipewire/pacer.h"

namespace tavrin::pw {

class ChannelNodes {
  public:
    // Called on the control thread when the desktop sets either node's volume, master volume
    // or mute. The nodes then show what they were last told until showVolume() is called again.
    using DesktopChanged = std::function<void(const DesktopChange&)>;

    ChannelNodes(int channel, ChannelAudio& audio, CycleCounts& counts, ListenFeed& listen,
                 DesktopChanged desktopChanged, core::Log& log)
        : channel_(channel),
          audio_(audio),
          counts_(counts),
          listen_(listen),
          desktopChanged_(std::move(desktopChanged)),
          log_(log),
          pacer_(channel, log, [this] { announceLatencies(); }) {}
    ~ChannelNodes() { close(); }
    ChannelNodes(const ChannelNodes&) = delete;
    ChannelNodes& operator=(const ChannelNodes&) = delete;
    ChannelNodes(ChannelNodes&&) = delete;
    ChannelNodes& operator=(ChannelNodes&&) = delete;

    // Creates both nodes on `core`, described as `description`, running at `rate` and showing
    // `volume`. False (and nothing left behind) when PipeWire refuses.
    bool open(pw_core* core, const std::string& description, std::uint32_t rate, NodeVolume volume);
    void close();
    bool isOpen() const { return sink_ != nullptr; }
    // Both nodes' description, live.
    void describe(const std::string& description);
    // Both nodes' volume and mute as the desktop sees them, live.
    void showVolume(NodeVolume volume);
    // Both nodes change to `rate` in place: the nodes stay, and so do the programs linked to
    // them, while the streams agree on the new format.
    void changeRate(std::uint32_t rate);
    std::uint32_t rate() const { return rate_; }
    // Whether programs close a loop through the channel (see Pacer::pace).
    void pace(bool looped);
    // A pacer is asked for and not refused (it may not run yet).
    bool paced() const { return pacer_.asked(); }

    // The nodes' global IDs once PipeWire has announced them, else SPA_ID_INVALID.
    std::uint32_t sinkId() const;
    std::uint32_t sourceId() const;

    // What went wrong with the streams since the last take (a stream that failed or was
    // disconnected), one line each. Kept for the owner to say: when the whole connection is
    // lost, every stream reports it, and the owner says that once instead.
    std::vector<std::string> takeTroubles() { return std::exchange(troubles_, {}); }

  private:
    static void onSinkProcess(void* data);
    static void onSourceProcess(void* data);
    static void onSinkState(void* data, pw_stream_state old, pw_stream_state state,
                            const char* error);
    static void onSourceState(void* data, pw_stream_state old, pw_stream_state state,
                              const char* error);
    void stateChanged(const char* side, pw_stream_state state, const char* error);
    static void onControlInfo(void* data, std::uint32_t id, const pw_stream_control* control);
    static void onResamplerCheck(void* data, std::uint64_t expirations);
    void checkResamplers();
    static void onVolumeDue(void* data, std::uint64_t count);
    void showPendingVolume();
    static void onSinkParam(void* data, std::uint32_t id, const spa_pod* param);
    static void onSourceParam(void* data, std::uint32_t id, const spa_pod* param);
    void passLatency(pw_stream* from, const spa_pod* param);
    void announceLatency(pw_stream* to, const spa_latency_info& latency);
    void announceLatencies();
    void reshowAndReportDesktopChange(const spa_pod* param);

    int channel_;
    ChannelAudio& audio_;
    CycleCounts& counts_;
    ListenFeed& listen_;
    DesktopChanged desktopChanged_;
    core::Log& log_;
    std::vector<std::string> troubles_;
    std::uint32_t rate_ = 0;
    NodeVolume shown_{};
    // A new stream learns its converter's controls a moment after it connects: until then what
    // it is told to show is kept pending, and shown from the main loop once the controls are
    // there (not from within PipeWire's report of them).
    bool sinkVolumePending_ = false;
    bool sourceVolumePending_ = false;
    pw_loop* loop_ = nullptr;
    spa_source* volumeDue_ = nullptr;
    bool opening_ = false;
    bool closing_ = false;
    // Real-time thread only: the frames of the last block that came from the sink.
    std::size_t lastFrames_ = 0;
    pw_core* core_ = nullptr;
    pw_stream* sink_ = nullptr;    // plays into the channel: a capture stream, Audio/Sink
    pw_stream* source_ = nullptr;  // records from it: a playback stream, Audio/Source
    spa_hook sinkListener_{};
    spa_hook sourceListener_{};
    pw_stream_events sinkEvents_{};
    pw_stream_events sourceEvents_{};
    // The latencies the sink's and the source's peers last told them, passed on to the other.
    spa_latency_info upstream_{};
    spa_latency_info downstream_{};
    // While the channel's rate is not the graph's, PipeWire's converters resample on the way in
    // and out, and hold some audio doing so: the graph frames they hold, added to the latencies
    // the nodes report. PipeWire says how much only once audio flows, and again whenever a rate
    // changes, so it is looked at while the nodes stream.
    std::uint32_t resamplerFrames_ = 0;
    spa_source* resamplerCheck_ = nullptr;
    // While paced: the node that starts the source at each cycle's beginning.
    Pacer pacer_;
};

}  // namespace tavrin::pw
