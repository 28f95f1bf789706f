// The PipeWire driver: every visible channel is a pair of real PipeWire nodes (see
// ChannelNodes), the gains and mutes act on the audio passing through them, the levels are that
// audio's peaks, and a channel is in use while another program is linked to one of its nodes.
// A channel listened to plays what its recorders get on an output device, from a stream of the
// driver's own (see ListenStream) that runs only while programs use the channel.
// The volume and mute the desktop sets on either node are the channel's gain and mute, changed
// as the driver's own; the driver owns the channels' node names on its PipeWire, and refuses to
// start beside another program that published them.
//
// Threads: PipeWire's loop is not given a thread of its own. Its descriptor joins the daemon's
// poll and serviceEvents() runs it on the daemon's thread, so the connection, the registry, the
// streams and every setting have one owner and need no lock. Only the process calls run
// elsewhere, on the real-time thread PipeWire starts for its data loop; they meet the control
// side in each channel's ChannelAudio and CycleCounts atomics.
//
// PipeWire going away makes the plug-in vanish (the daemon keeps serving); the driver tries
// again every kRetry and, once back, brings every visible channel back with its settings.
#pragma once

#include <pipewire/pipewire.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/log.h"
#include "pipewire/audio_path.h"
#include "pipewire/channel_lock.h"
#include "pipewire/channel_nodes.h"
#include "pipewire/cycle_counts.h"
#include "pipewire/listen_feed.h"
#include "pipewire/listen_stream.h"
#include "pipewire/registry_follower.h"
#include "pipewire/volume_view_throttle.h"

namespace tavrin::pw {

class PipeWireDriver final : public core::Driver {
  public:
    static constexpr std::chrono::milliseconds kRetry{500};
    // How often a stream of gain and mute changes reaches the desktop's view of the nodes.
    static constexpr std::chrono::milliseconds kShowEvery{250};

    explicit PipeWireDriver(core::Log& log);
    ~PipeWireDriver() override;
    PipeWireDriver(const PipeWireDriver&) = delete;
    PipeWireDriver& operator=(const PipeWireDriver&) = delete;
    PipeWireDriver(PipeWireDriver&&) = delete;
    PipeWireDriver& operator=(PipeWireDriver&&) = delete;

    // The first connection, after the state is restored. False with `error` saying what was
    // tried when no PipeWire server answers, or who owns the channels when another daemon holds
    // them on this PipeWire or another program has published nodes by the channels' names
    // already (nothing is created then).
    bool start(std::string& error);

    const char* kind() const override { return "pipewire"; }
    int eventFd() const override;
    std::optional<Clock::time_point> wakeAt() const override;
    void serviceEvents() override;

  private:
    bool running() const override { return core_ != nullptr; }
    bool inUse(int index) const override;
    double takePeak(int index) override;
    void changed(int index, Setting setting) override;
    void installedChanged() override;
    void describe(int index, nlohmann::json& entry) const override;
    [[nodiscard]] nlohmann::json users(int index) const override;
    [[nodiscard]] std::vector<core::Output> outputs() const override;

    bool connect();
    void disconnect();
    // Waits (bounded) until PipeWire has announced every object it had when asked.
    bool roundTrip();
    // Opens, closes or reopens the channel's nodes to match its settings.
    void syncNodes(int index);
    void syncAllNodes();
    // Opens, closes, moves or (de)activates the channel's listening to match its settings, its
    // nodes, the output devices there are and whether programs use the channel.
    void syncListening(int index);
    void syncAllListening();
    [[nodiscard]] bool outputPresent(const std::string& name) const;
    void noticeLoops();
    // Says what went wrong with single channels' streams; nothing when the connection is lost.
    void sayTroubles();
    // Every channel that should have nodes has them, as PipeWire announced.
    bool nodesAnnounced() const;
    void setTarget(int index);
    NodeVolume nodeVolume(int index) const;
    void showDueVolumes();
    void desktopChanged(int index, const DesktopChange& change);
    std::string description(int index) const;

    static void onCoreError(void* data, std::uint32_t id, int seq, int res, const char* message);
    static void onCoreDone(void* data, std::uint32_t id, int seq);

    core::Log& log_;
    // Held from before the first node is published to the end.
    ChannelLock lock_;
    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    pw_core_events coreEvents_{};
    bool lost_ = false;  // the connection broke; torn down at the next serviceEvents()
    // Connected again after a loss: the return is said once the channels' nodes are there.
    bool restoring_ = false;
    Clock::time_point nextAttempt_{};
    RegistryFollower registry_{[this] { graphChanged_ = true; }};
    // The links or the link groups changed: which channels to pace is seen again.
    bool graphChanged_ = false;
    VolumeViewThrottle volumeView_{kShowEvery};
    int doneSeq_ = -1;
    std::array<ChannelAudio, driver::kChannels> audio_{};
    // Kept across PipeWire's restarts: the counts are since the driver started.
    std::array<CycleCounts, driver::kChannels> counts_{};
    std::array<ListenFeed, driver::kChannels> listenFeeds_{};
    std::array<std::unique_ptr<ChannelNodes>, driver::kChannels> nodes_{};
    std::array<std::unique_ptr<ListenStream>, driver::kChannels> listening_{};
};

}  // namespace tavrin::pw
