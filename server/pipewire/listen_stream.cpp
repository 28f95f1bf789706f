/*
 * Plays a channel's feed on an output through a PipeWire stream, and keeps the listen level shown
 * as that stream's volume. open() connects the stream inactive; setActive() then starts the feed
 * and the stream together, and from there onProcess() moves audio from the feed into the stream's
 * buffers on the real-time thread. The level can be set only once the stream knows its controls:
 * until then levelPending_ stays true, and each control announced signals an event on the loop
 * that tries again.
 */
#include "pipewire/listen_stream.h"

#include <pipewire/keys.h>

#include <algorithm>
#include <array>

#include "pipewire/desktop_volume.h"
#include "pipewire/node_properties.h"

namespace tavrin::pw {
namespace {

constexpr std::size_t kPodBytes = 1024;

std::string mediaName(const std::string& description) {
    return "Listening to " + description;
}

}  // namespace

// Can be called on an open stream, which it closes first. On failure nothing stays open, and the
// stream starts inactive either way, so setActive() has to follow.
bool ListenStream::open(pw_core* core, const std::string& output, std::uint32_t rate,
                        const std::string& description) {
    close();
    output_ = output;
    rate_ = rate;
    active_ = false;
    pw_properties* props = listenStreamProperties(channel_, mediaName(description), output, rate);
    if (props == nullptr) {
        return false;
    }
    loop_ = pw_context_get_main_loop(pw_core_get_context(core));
    levelDue_ = pw_loop_add_event(loop_, onLevelDue, this);
    stream_ = pw_stream_new(core, listenNodeName(channel_).c_str(), props);
    // The properties belong to pw_stream_new from the call on, even when it fails; close()
    // releases whichever of the stream and the event was made.
    if (stream_ == nullptr || levelDue_ == nullptr) {
        close();
        return false;
    }
    // The listener keeps a pointer to this table, so it has to live as long as the stream.
    events_ = pw_stream_events{};
    events_.version = PW_VERSION_STREAM_EVENTS;
    events_.process = onProcess;
    events_.state_changed = onState;
    events_.param_changed = onParam;
    events_.control_info = onControlInfo;
    // Set before the listener is added, so that the first control announced already leads to the
    // level being shown.
    levelPending_ = true;
    pw_stream_add_listener(stream_, &listener_, &events_, this);
    std::array<std::uint8_t, kPodBytes> buffer{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
    const spa_pod* format = channelFormat(builder, rate);
    const auto flags =
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_INACTIVE);
    if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, &format, 1) < 0) {
        close();
        return false;
    }
    return true;
}

// Does no harm when nothing is open, or when open() got only halfway. closing_ tells onState()
// that the disconnection it hears of meanwhile is wanted and no trouble to report.
void ListenStream::close() {
    feed_.setFeeding(false);
    if (stream_ != nullptr) {
        closing_ = true;
        pw_stream_set_active(stream_, false);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
        closing_ = false;
    }
    listener_ = spa_hook{};
    active_ = false;
    levelPending_ = false;
    // Destroyed after the stream, whose onControlInfo() may signal it, and before loop_ is
    // forgotten, which is needed to destroy it.
    if (levelDue_ != nullptr) {
        pw_loop_destroy_source(loop_, levelDue_);
        levelDue_ = nullptr;
    }
    loop_ = nullptr;
}

// An unchanged level is not sent again unless it is still pending. Without a stream the factor is
// only remembered, and open() marks it pending.
void ListenStream::showLevel(float factor) {
    if (factor != shown_ || levelPending_) {
        shown_ = factor;
        reshowLevel();
    }
}

void ListenStream::reshowLevel() {
    levelPending_ = stream_ != nullptr && !setVolumeControls(stream_, NodeVolume{shown_, false});
}

// Needs no check of stream_: levelPending_ is true only while there is a stream, as close() clears
// it.
void ListenStream::showPendingLevel() {
    if (levelPending_ && setVolumeControls(stream_, NodeVolume{shown_, false})) {
        levelPending_ = false;
    }
}

void ListenStream::onControlInfo(void* data, std::uint32_t /*id*/,
                                 const pw_stream_control* /*control*/) {
    auto* self = static_cast<ListenStream*>(data);
    // Only signals: the level is set later, from the loop, once this callback has returned.
    if (self->levelPending_ && self->levelDue_ != nullptr) {
        pw_loop_signal_event(self->loop_, self->levelDue_);
    }
}

void ListenStream::onLevelDue(void* data, std::uint64_t /*count*/) {
    static_cast<ListenStream*>(data)->showPendingLevel();
}

// Props reach a stream only from outside: the desktop, or its memory of streams, set a volume
// or a mute, which the converter has just taken to apply. It is told again to show the listen
// level and apply unity.
void ListenStream::onParam(void* data, std::uint32_t id, const spa_pod* /*param*/) {
    auto* self = static_cast<ListenStream*>(data);
    // Calls reshowLevel(), as showLevel() would find the factor unchanged and send nothing.
    if (id == SPA_PARAM_Props && self->stream_ != nullptr) {
        self->reshowLevel();
    }
}

// Without a stream the request is dropped, not kept for the next open().
void ListenStream::setActive(bool active) {
    if (stream_ == nullptr || active == active_) {
        return;
    }
    active_ = active;
    // Fed before it runs, so that its first cycle finds the channel's audio on its way.
    feed_.setFeeding(active);
    pw_stream_set_active(stream_, active);
}

void ListenStream::describe(const std::string& description) {
    if (stream_ == nullptr) {
        return;
    }
    // The dictionary only points at this text, so it must outlive the update.
    const std::string name = mediaName(description);
    const std::array items{spa_dict_item{PW_KEY_MEDIA_NAME, name.c_str()}};
    const spa_dict dict = SPA_DICT_INIT(items.data(), static_cast<std::uint32_t>(items.size()));
    pw_stream_update_properties(stream_, &dict);
}

void ListenStream::onState(void* data, pw_stream_state /*old*/, pw_stream_state state,
                           const char* error) {
    auto* self = static_cast<ListenStream*>(data);
    if (state == PW_STREAM_STATE_ERROR ||
        (state == PW_STREAM_STATE_UNCONNECTED && !self->closing_)) {
        self->troubles_.push_back("listening to channel " + std::to_string(self->channel_) + " " +
                                  (state == PW_STREAM_STATE_ERROR ? "failed" : "was disconnected") +
                                  (error != nullptr ? std::string(": ") + error : std::string()));
    }
}

// ---- Real-time thread ------------------------------------------------------------------------

void ListenStream::onProcess(void* data) {
    auto* self = static_cast<ListenStream*>(data);
    // No buffer is free: this cycle gives no audio, and the feed keeps what waits in it.
    pw_buffer* out = pw_stream_dequeue_buffer(self->stream_);
    if (out == nullptr) {
        return;
    }
    spa_buffer* buffer = out->buffer;
    const std::size_t planes = std::min<std::size_t>(buffer->n_datas, kAudioChannels);
    std::array<float*, kAudioChannels> outPlanes{};
    std::size_t room = SIZE_MAX;
    std::size_t count = 0;
    // Stops at the first plane without memory. The smallest plane sets the room for all: 8192
    // bytes hold 2048 frames.
    for (; count < planes && buffer->datas[count].data != nullptr; ++count) {
        outPlanes[count] = static_cast<float*>(buffer->datas[count].data);
        room = std::min<std::size_t>(room, buffer->datas[count].maxsize / sizeof(float));
    }
    // Even an unusable buffer is queued again, or the stream would have one fewer to hand out.
    if (count == 0) {
        pw_stream_queue_buffer(self->stream_, out);
        return;
    }
    // A request of 0 means PipeWire suggests no size, so the last block's is used again, within
    // this buffer's room.
    const std::size_t asked = out->requested > 0 ? out->requested : self->lastFrames_;
    const std::size_t frames = std::min(room, asked);
    self->lastFrames_ = frames;
    self->feed_.read({outPlanes.data(), count}, frames);
    for (std::size_t p = 0; p < count; ++p) {
        spa_chunk* chunk = buffer->datas[p].chunk;
        chunk->offset = 0;
        // Sizes are in bytes of one plane: 1024 frames make 4096, whether they hold audio or the
        // feed's silence.
        chunk->size = static_cast<std::uint32_t>(frames * sizeof(float));
        chunk->stride = sizeof(float);
    }
    pw_stream_queue_buffer(self->stream_, out);
}

}  // namespace tavrin::pw
