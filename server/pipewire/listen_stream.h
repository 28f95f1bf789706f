// Listening to a channel: a playback stream of the driver's own that plays the channel's
// ListenFeed on an output device. It sits in the channel's node group, so one driver runs it and
// the channel's nodes in the same cycle and the feed never drifts; it links to no node of the
// channel, so it is no program using it. It plays on the output it is opened for and never moves
// elsewhere: the driver opens it again for another output (the default one changed).
//
// The desktop lists it as a program playing, with a volume: that volume shows the listen level,
// and nothing the desktop or its memory of streams sets there takes hold. The session manager
// keeps one entry for every stream of this process and sets it on each as it appears; the level
// the driver saved is listening's only memory, as the fader is a channel's.
//
// Opened, closed and (de)activated on the control thread; the process call runs on PipeWire's
// real-time thread and touches only the stream's buffers and the feed.
#pragma once

#include <pipewire/pipewire.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pipewire/listen_feed.h"

namespace tavrin::pw {

class ListenStream {
  public:
    ListenStream(int channel, ListenFeed& feed) : channel_(channel), feed_(feed) {}
    ~ListenStream() { close(); }
    ListenStream(const ListenStream&) = delete;
    ListenStream& operator=(const ListenStream&) = delete;
    ListenStream(ListenStream&&) = delete;
    ListenStream& operator=(ListenStream&&) = delete;

    // Connects, inactive, to the output device named `output` at the channel's `rate`, named for
    // the channel's `description`. False (and nothing left behind) when PipeWire refuses.
    bool open(pw_core* core, const std::string& output, std::uint32_t rate,
              const std::string& description);
    void close();
    [[nodiscard]] bool isOpen() const { return stream_ != nullptr; }
    [[nodiscard]] const std::string& output() const { return output_; }
    [[nodiscard]] std::uint32_t rate() const { return rate_; }
    // Runs, and has the channel feed it, only while programs use the channel: an idle channel's
    // listening keeps no device awake.
    void setActive(bool active);
    void describe(const std::string& description);
    // The listen level's linear factor, as the desktop sees the stream's volume.
    void showLevel(float factor);
    // What went wrong since the last take, one line each (see ChannelNodes::takeTroubles).
    std::vector<std::string> takeTroubles() { return std::exchange(troubles_, {}); }

  private:
    static void onProcess(void* data);
    static void onState(void* data, pw_stream_state old, pw_stream_state state, const char* error);
    static void onParam(void* data, std::uint32_t id, const spa_pod* param);
    static void onControlInfo(void* data, std::uint32_t id, const pw_stream_control* control);
    static void onLevelDue(void* data, std::uint64_t count);
    void showPendingLevel();
    void reshowLevel();

    int channel_;
    ListenFeed& feed_;
    std::string output_;
    std::uint32_t rate_ = 0;
    bool active_ = false;
    bool closing_ = false;
    float shown_ = 1.0F;
    // Told before the stream knows its converter's controls: shown from the main loop once it
    // does (see ChannelNodes).
    bool levelPending_ = false;
    pw_loop* loop_ = nullptr;
    spa_source* levelDue_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    pw_stream_events events_{};
    std::vector<std::string> troubles_;
    // Real-time thread only: the frames of the last block, for a cycle that asks for none.
    std::size_t lastFrames_ = 0;
};

}  // namespace tavrin::pw
