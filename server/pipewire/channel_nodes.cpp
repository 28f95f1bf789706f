#include "pipewire/channel_nodes.h"

#include <spa/param/latency-utils.h>

#include <array>
#include <optional>
#include <string>

#include "pipewire/channel_cycle.h"
#include "pipewire/latency.h"
#include "pipewire/resampler_delay.h"

namespace tavrin::pw {
namespace {

constexpr std::size_t kPodBytes = 1024;

// How soon after the nodes start streaming, and then how often while they do, the resamplers'
// delay is looked at.
constexpr timespec kResamplerFirstCheck{0, 100'000'000};
constexpr timespec kResamplerCheckEvery{0, 500'000'000};

}  // namespace

bool ChannelNodes::open(pw_core* core, const std::string& description, std::uint32_t rate,
                        NodeVolume volume) {
    close();
    core_ = core;
    upstream_ = SPA_LATENCY_INFO(SPA_DIRECTION_OUTPUT);
    downstream_ = SPA_LATENCY_INFO(SPA_DIRECTION_INPUT);
    rate_ = rate;
    sinkEvents_ = pw_stream_events{};
    sinkEvents_.version = PW_VERSION_STREAM_EVENTS;
    sinkEvents_.process = onSinkProcess;
    sinkEvents_.param_changed = onSinkParam;
    sinkEvents_.state_changed = onSinkState;
    sinkEvents_.control_info = onControlInfo;
    sourceEvents_ = pw_stream_events{};
    sourceEvents_.version = PW_VERSION_STREAM_EVENTS;
    sourceEvents_.process = onSourceProcess;
    sourceEvents_.param_changed = onSourceParam;
    sourceEvents_.state_changed = onSourceState;
    sourceEvents_.control_info = onControlInfo;
    loop_ = pw_context_get_main_loop(pw_core_get_context(core));
    volumeDue_ = pw_loop_add_event(loop_, onVolumeDue, this);
    resamplerCheck_ = pw_loop_add_timer(loop_, onResamplerCheck, this);
    resamplerFrames_ = 0;

    source_ = pw_stream_new(core, sourceNodeName(channel_).c_str(),
                            channelNodeProperties("Audio/Source", channel_, description, rate));
    sink_ = pw_stream_new(core, sinkNodeName(channel_).c_str(),
                          channelNodeProperties("Audio/Sink", channel_, description, rate));
    if (source_ == nullptr || sink_ == nullptr || volumeDue_ == nullptr ||
        resamplerCheck_ == nullptr) {
        close();
        return false;
    }
    pw_stream_add_listener(source_, &sourceListener_, &sourceEvents_, this);
    pw_stream_add_listener(sink_, &sinkListener_, &sinkEvents_, this);

    // The triggered side first, so that it is ready when the sink's first cycle triggers it.
    std::array<std::uint8_t, kPodBytes> buffer{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
    const spa_pod* sourceFormat = channelFormat(builder, rate);
    const spa_pod* sinkFormat = channelFormat(builder, rate);
    const auto common = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    // A new node is handed its converter's default volume while it connects: that is nobody's
    // choice, and the nodes are told the channel's own volume once connected.
    opening_ = true;
    const bool connected =
        pw_stream_connect(source_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(common | PW_STREAM_FLAG_TRIGGER),
                          &sourceFormat, 1) >= 0 &&
        pw_stream_connect(sink_, PW_DIRECTION_INPUT, PW_ID_ANY, common, &sinkFormat, 1) >= 0;
    opening_ = false;
    if (!connected) {
        close();
        return false;
    }
    showVolume(volume);
    return true;
}

void ChannelNodes::close() {
    pace(false);
    closing_ = true;
    // Both inactive before either goes: the sink must not trigger a source being destroyed.
    for (pw_stream* stream : {sink_, source_}) {
        if (stream != nullptr) {
            pw_stream_set_active(stream, false);
        }
    }
    for (pw_stream** stream : {&sink_, &source_}) {
        if (*stream != nullptr) {
            pw_stream_destroy(*stream);
            *stream = nullptr;
        }
    }
    sinkListener_ = spa_hook{};
    sourceListener_ = spa_hook{};
    for (spa_source** source : {&volumeDue_, &resamplerCheck_}) {
        if (*source != nullptr) {
            pw_loop_destroy_source(loop_, *source);
            *source = nullptr;
        }
    }
    sinkVolumePending_ = false;
    sourceVolumePending_ = false;
    loop_ = nullptr;
    core_ = nullptr;
    closing_ = false;
}

void ChannelNodes::pace(bool looped) {
    if (pacer_.pace(looped, core_, source_)) {
        announceLatencies();
    }
}

void ChannelNodes::announceLatencies() {
    announceLatency(source_, upstream_);
    announceLatency(sink_, downstream_);
}

void ChannelNodes::describe(const std::string& description) {
    const std::array items{
        spa_dict_item{PW_KEY_NODE_DESCRIPTION, description.c_str()},
        spa_dict_item{PW_KEY_MEDIA_NAME, description.c_str()},
    };
    const spa_dict dict = SPA_DICT_INIT(items.data(), static_cast<std::uint32_t>(items.size()));
    for (pw_stream* stream : {sink_, source_}) {
        if (stream != nullptr) {
            pw_stream_update_properties(stream, &dict);
        }
    }
}

void ChannelNodes::showVolume(NodeVolume volume) {
    shown_ = volume;
    sinkVolumePending_ = sink_ != nullptr && !setVolumeControls(sink_, volume);
    sourceVolumePending_ = source_ != nullptr && !setVolumeControls(source_, volume);
}

// Only a stream still pending is told: one that shows its volume already would report its
// controls again, and be told again, without end.
void ChannelNodes::showPendingVolume() {
    if (sinkVolumePending_ && setVolumeControls(sink_, shown_)) {
        sinkVolumePending_ = false;
    }
    if (sourceVolumePending_ && setVolumeControls(source_, shown_)) {
        sourceVolumePending_ = false;
    }
}

void ChannelNodes::changeRate(std::uint32_t rate) {
    if (rate == rate_ || sink_ == nullptr) {
        return;
    }
    rate_ = rate;
    const std::string text = std::to_string(rate);
    const std::array items{spa_dict_item{PW_KEY_AUDIO_RATE, text.c_str()}};
    const spa_dict dict = SPA_DICT_INIT(items.data(), static_cast<std::uint32_t>(items.size()));
    for (pw_stream* stream : {sink_, source_}) {
        std::array<std::uint8_t, kPodBytes> buffer{};
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
        const spa_pod* params[] = {channelFormat(builder, rate)};
        pw_stream_update_properties(stream, &dict);
        pw_stream_update_params(stream, params, 1);
    }
    // The converter in front of each stream takes a new format when its node starts again; the
    // links to the node's ports stay as they are.
    for (pw_stream* stream : {sink_, source_}) {
        pw_stream_set_active(stream, false);
    }
    for (pw_stream* stream : {source_, sink_}) {
        pw_stream_set_active(stream, true);
    }
}

std::uint32_t ChannelNodes::sinkId() const {
    return sink_ != nullptr ? pw_stream_get_node_id(sink_) : SPA_ID_INVALID;
}

std::uint32_t ChannelNodes::sourceId() const {
    return source_ != nullptr ? pw_stream_get_node_id(source_) : SPA_ID_INVALID;
}

// ---- Real-time thread ------------------------------------------------------------------------

void ChannelNodes::onSinkProcess(void* data) {
    auto* self = static_cast<ChannelNodes*>(data);
    if (self->pacer_.running()) {
        return;  // the block waits for the source, which the pacer starts next cycle
    }
    pw_time now{};
    pw_stream_get_time_n(self->sink_, &now, sizeof(now));
    if (!self->pacer_.firstStartIn(static_cast<std::uint64_t>(now.now))) {
        return;  // the pacer started it this cycle, as it went; the block waits for the next
    }
    startSource(self->sink_, self->source_, self->counts_);
}

void ChannelNodes::onSourceProcess(void* data) {
    auto* self = static_cast<ChannelNodes*>(data);
    passBlock(self->sink_, self->source_, self->audio_, self->counts_, self->listen_,
              self->lastFrames_);
}

// ---- Control thread --------------------------------------------------------------------------

// Each side passes on what its peers report (see latency.h).
void ChannelNodes::passLatency(pw_stream* from, const spa_pod* param) {
    const bool fromSink = from == sink_;
    const std::optional<spa_latency_info> latency = peerLatency(param, fromSink);
    if (!latency) {
        return;
    }
    (fromSink ? upstream_ : downstream_) = *latency;
    announceLatency(fromSink ? source_ : sink_, *latency);
}

void ChannelNodes::announceLatency(pw_stream* to, const spa_latency_info& latency) {
    if (to == nullptr) {
        return;
    }
    const spa_latency_info said =
        forwardedLatency(latency, to == source_, paced(), resamplerFrames_);
    std::array<std::uint8_t, kPodBytes> buffer{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
    const spa_pod* params[] = {spa_latency_build(&builder, SPA_PARAM_Latency, &said)};
    pw_stream_update_params(to, params, 1);
}

// Props reach a stream only from outside (its own controls are not echoed): the desktop set a
// volume or mute on the node. The converter has just taken it as the volume to apply, so both
// nodes are told again what to show and to apply unity, before the owner hears of the change.
void ChannelNodes::reshowAndReportDesktopChange(const spa_pod* param) {
    if (opening_) {
        return;
    }
    const DesktopChange change = readDesktopChange(param);
    showVolume(shown_);
    if ((change.factor || change.master || change.mute) && desktopChanged_) {
        desktopChanged_(change);
    }
}

// A pair that streams has its resamplers looked at; a paused source drops what it held, so that
// it starts again from fresh buffers; an error or a lost stream is kept to be said, with
// PipeWire's own words, instead of the channel going quiet.
void ChannelNodes::stateChanged(const char* side, pw_stream_state state, const char* error) {
    if (state == PW_STREAM_STATE_STREAMING && resamplerCheck_ != nullptr) {
        timespec first = kResamplerFirstCheck;
        timespec every = kResamplerCheckEvery;
        pw_loop_update_timer(loop_, resamplerCheck_, &first, &every, false);
    }
    if (state == PW_STREAM_STATE_PAUSED) {
        audio_.settle.store(true, std::memory_order_release);
        // Only the source: the sink's blocks are read by the source, newest first, older ones
        // given back. Flushed, the sink counted the blocks given back as unread again; with no
        // free buffer left it was never run again, and a channel paused while paced fell silent
        // for good.
        if (source_ != nullptr) {
            pw_stream_flush(source_, false);
        }
    } else if (state == PW_STREAM_STATE_ERROR ||
               (state == PW_STREAM_STATE_UNCONNECTED && !closing_)) {
        troubles_.push_back("channel " + std::to_string(channel_) + "'s " + side + " " +
                            (state == PW_STREAM_STATE_ERROR ? "failed" : "was disconnected") +
                            (error != nullptr ? std::string(": ") + error : std::string()));
    }
}

void ChannelNodes::onSinkState(void* data, pw_stream_state /*old*/, pw_stream_state state,
                               const char* error) {
    static_cast<ChannelNodes*>(data)->stateChanged("sink", state, error);
}

void ChannelNodes::onSourceState(void* data, pw_stream_state /*old*/, pw_stream_state state,
                                 const char* error) {
    static_cast<ChannelNodes*>(data)->stateChanged("source", state, error);
}

// What the converters hold now, said in the latencies when it changed; the checks stop once
// neither node streams.
void ChannelNodes::checkResamplers() {
    const auto streaming = [](pw_stream* stream) {
        return stream != nullptr &&
               pw_stream_get_state(stream, nullptr) == PW_STREAM_STATE_STREAMING;
    };
    if (!streaming(sink_) && !streaming(source_)) {
        timespec never{};
        pw_loop_update_timer(loop_, resamplerCheck_, &never, nullptr, false);
        return;
    }
    pw_time sinkTime{};
    pw_time sourceTime{};
    pw_stream_get_time_n(sink_, &sinkTime, sizeof sinkTime);
    pw_stream_get_time_n(source_, &sourceTime, sizeof sourceTime);
    const std::uint32_t graphRate =
        sinkTime.rate.num == 1 ? sinkTime.rate.denom : sourceTime.rate.denom;
    const std::uint32_t frames =
        resamplerFrames(sinkTime.buffered, sourceTime.buffered, rate_, graphRate);
    if (frames != resamplerFrames_) {
        resamplerFrames_ = frames;
        announceLatencies();
    }
}

void ChannelNodes::onResamplerCheck(void* data, std::uint64_t /*expirations*/) {
    static_cast<ChannelNodes*>(data)->checkResamplers();
}

void ChannelNodes::onControlInfo(void* data, std::uint32_t /*id*/,
                                 const pw_stream_control* /*control*/) {
    auto* self = static_cast<ChannelNodes*>(data);
    if ((self->sinkVolumePending_ || self->sourceVolumePending_) && self->volumeDue_ != nullptr) {
        pw_loop_signal_event(self->loop_, self->volumeDue_);
    }
}

void ChannelNodes::onVolumeDue(void* data, std::uint64_t /*count*/) {
    static_cast<ChannelNodes*>(data)->showPendingVolume();
}

void ChannelNodes::onSinkParam(void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<ChannelNodes*>(data);
    if (id == SPA_PARAM_Latency) {
        self->passLatency(self->sink_, param);
    } else if (id == SPA_PARAM_Props) {
        self->reshowAndReportDesktopChange(param);
    }
}

void ChannelNodes::onSourceParam(void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<ChannelNodes*>(data);
    if (id == SPA_PARAM_Latency) {
        self->passLatency(self->source_, param);
    } else if (id == SPA_PARAM_Props) {
        self->reshowAndReportDesktopChange(param);
    }
}

}  // namespace tavrin::pw
