#include "pipewire/channel_nodes.h"

#include <spa/param/audio/format-utils.h>
#include <spa/param/latency-utils.h>
#include <spa/param/props.h>
#include <spa/pod/iter.h>

#include <algorithm>
#include <array>

#include "contract/properties.h"
#include "pipewire/resampler_delay.h"

namespace tavrin::pw {
namespace {

constexpr std::size_t kPodBytes = 1024;

// How soon after the nodes start streaming, and then how often while they do, the resamplers'
// delay is looked at.
constexpr timespec kResamplerFirstCheck{0, 100'000'000};
constexpr timespec kResamplerCheckEvery{0, 500'000'000};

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

// Far below the priorities real devices carry (about 1000 to 2000), so that the session manager
// never makes a channel the default device, nor the graph's driver, while a real device is there.
constexpr const char* kPriority = "1";

// The property by which a node says that the volumes of its device's routes (outputs and inputs)
// are its volume; the session manager keeps those with the device, not with the node.
constexpr const char* kDeviceRoutes = "device.routes";

pw_properties* nodeProperties(const char* mediaClass, const std::string& nodeName,
                              const std::string& group, const std::string& description,
                              std::uint32_t rate) {
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_CLASS, mediaClass, PW_KEY_NODE_NAME, nodeName.c_str(), PW_KEY_NODE_DESCRIPTION,
        description.c_str(), PW_KEY_MEDIA_NAME, description.c_str(), PW_KEY_NODE_GROUP,
        group.c_str(), PW_KEY_NODE_LINK_GROUP, group.c_str(), PW_KEY_NODE_VIRTUAL, "true",
        PW_KEY_AUDIO_CHANNELS, "2", SPA_KEY_AUDIO_POSITION, "FL,FR", "resample.prefill", "true",
        PW_KEY_PRIORITY_SESSION, kPriority, PW_KEY_PRIORITY_DRIVER, kPriority,
        // The sink's monitor, offered to recorders as a source of its own, follows the volume
        // and mute the node shows, which are the fader's.
        "monitor.channel-volumes", "true",
        // The session manager remembers the volume of every node it takes for a stream, keyed by
        // its media name, which is the channel's name, and sets it on the node whenever a node of
        // that name appears: a renamed channel came back with another name's volume, and every
        // name left an entry behind. The driver's saved state is a channel's only memory. Like a
        // device's node, whose volume its device keeps, the nodes say that their volume is kept
        // elsewhere, and the session manager neither sets nor keeps it.
        kDeviceRoutes, "1", nullptr);
    if (props != nullptr) {
        pw_properties_setf(props, PW_KEY_AUDIO_RATE, "%u", rate);
    }
    return props;
}

const spa_pod* formatParam(spa_pod_builder& builder, std::uint32_t rate) {
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32P;
    info.rate = rate;
    info.channels = kAudioChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    return spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info);
}

// Both nodes show `volume` and apply unity: the fader acts once, in the audio path. Every other
// gain the converter has (its master volume, the monitor's own volume and mute) is unity too,
// whatever was set there before. False, and nothing set, while the stream does not know its
// converter's controls yet.
bool setVolumeControls(pw_stream* stream, NodeVolume volume) {
    if (pw_stream_get_control(stream, SPA_PROP_channelVolumes) == nullptr) {
        return false;
    }
    std::array<float, kAudioChannels> shown{};
    shown.fill(volume.factor);
    std::array<float, kAudioChannels> unity{};
    unity.fill(1.0F);
    float mute = volume.mute ? 1.0F : 0.0F;
    float unmuted = 0.0F;
    float master = 1.0F;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): PipeWire's call takes a list of controls
    pw_stream_set_control(stream, SPA_PROP_channelVolumes, kAudioChannels, shown.data(),
                          SPA_PROP_mute, 1U, &mute, SPA_PROP_softVolumes, kAudioChannels,
                          unity.data(), SPA_PROP_softMute, 1U, &unmuted, SPA_PROP_volume, 1U,
                          &master, SPA_PROP_monitorVolumes, kAudioChannels, unity.data(),
                          SPA_PROP_monitorMute, 1U, &unmuted, 0U);
    return true;
}

// The volumes and mute a Props object from outside carries.
DesktopChange desktopChange(const spa_pod* param) {
    DesktopChange change;
    if (param == nullptr || !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Props)) {
        return change;
    }
    const auto* object = reinterpret_cast<const spa_pod_object*>(param);
    if (const spa_pod_prop* prop = spa_pod_object_find_prop(object, nullptr, SPA_PROP_volume)) {
        float master = 1.0F;
        if (spa_pod_get_float(&prop->value, &master) == 0) {
            change.master = master;
        }
    }
    if (const spa_pod_prop* prop = spa_pod_object_find_prop(object, nullptr, SPA_PROP_mute)) {
        bool mute = false;
        if (spa_pod_get_bool(&prop->value, &mute) == 0) {
            change.mute = mute;
        }
    }
    if (const spa_pod_prop* prop =
            spa_pod_object_find_prop(object, nullptr, SPA_PROP_channelVolumes)) {
        std::array<float, SPA_AUDIO_MAX_CHANNELS> volumes{};
        const std::uint32_t count =
            spa_pod_copy_array(&prop->value, SPA_TYPE_Float, volumes.data(), volumes.size());
        if (count > 0) {
            change.factor = *std::max_element(volumes.begin(), volumes.begin() + count);
        }
    }
    return change;
}

}  // namespace

std::string sinkNodeName(int channel) {
    return "tavrin_" + std::to_string(channel);
}

std::string sourceNodeName(int channel) {
    return sinkNodeName(channel) + ".source";
}

bool isChannelNodeName(std::string_view name) {
    for (int channel = 1; channel <= driver::kChannels; ++channel) {
        if (name == sinkNodeName(channel) || name == sourceNodeName(channel)) {
            return true;
        }
    }
    return false;
}

bool ChannelNodes::open(pw_core* core, const std::string& description, std::uint32_t rate,
                        NodeVolume volume) {
    close();
    core_ = core;
    upstream_ = SPA_LATENCY_INFO(SPA_DIRECTION_OUTPUT);
    downstream_ = SPA_LATENCY_INFO(SPA_DIRECTION_INPUT);
    rate_ = rate;
    const std::string group = sinkNodeName(channel_);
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

    source_ = pw_stream_new(
        core, sourceNodeName(channel_).c_str(),
        nodeProperties("Audio/Source", sourceNodeName(channel_), group, description, rate));
    sink_ = pw_stream_new(
        core, sinkNodeName(channel_).c_str(),
        nodeProperties("Audio/Sink", sinkNodeName(channel_), group, description, rate));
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
    const spa_pod* sourceFormat = formatParam(builder, rate);
    const spa_pod* sinkFormat = formatParam(builder, rate);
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
    const bool wasPaced = paced();
    if (pacerRefused_) {
        dropPacer();
    }
    if (!looped) {
        dropPacer();
    } else if (pacer_ == nullptr && core_ != nullptr && source_ != nullptr) {
        askForPacer();
    }
    if (paced() != wasPaced) {
        announceLatencies();
    }
}

// The pacer only starts the source once it runs (see pacerStateChanged): PipeWire may still
// refuse its node, and then says so only later.
void ChannelNodes::askForPacer() {
    const std::string group = sinkNodeName(channel_);
    const std::string name = group + ".pacer";
    pw_properties* props =
        pw_properties_new(PW_KEY_NODE_NAME, name.c_str(), PW_KEY_NODE_DESCRIPTION, name.c_str(),
                          PW_KEY_NODE_GROUP, group.c_str(), PW_KEY_NODE_VIRTUAL, "true", nullptr);
    pacer_ = pw_filter_new(core_, name.c_str(), props);
    if (pacer_ != nullptr) {
        pacerEvents_ = pw_filter_events{};
        pacerEvents_.version = PW_VERSION_FILTER_EVENTS;
        pacerEvents_.process = onPacerProcess;
        pacerEvents_.state_changed = onPacerState;
        pw_filter_add_listener(pacer_, &pacerListener_, &pacerEvents_, this);
    }
    if (pacer_ == nullptr || pw_filter_connect(pacer_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) {
        log_.error("PipeWire refused channel " + std::to_string(channel_) + "'s pacer");
        dropPacer();
    }
}

// The sink starts the source again before the pacer goes: never a cycle in which neither does,
// and never one in which both do (see firstStartIn).
void ChannelNodes::dropPacer() {
    paced_.store(false, std::memory_order_release);
    if (pacer_ != nullptr) {
        spa_hook_remove(&pacerListener_);
        pw_filter_destroy(pacer_);
        pacer_ = nullptr;
    }
    pacerListener_ = spa_hook{};
    pacerRefused_ = false;
}

// The pacer starts the source once PipeWire runs it, until it goes; refused or gone, the sink
// starts it again. A refused pacer is destroyed at the next pace(), not inside its own event.
void ChannelNodes::pacerStateChanged(pw_filter_state state, const char* error) {
    if (state == PW_FILTER_STATE_STREAMING) {
        paced_.store(true, std::memory_order_release);
    }
    if (state != PW_FILTER_STATE_ERROR && state != PW_FILTER_STATE_UNCONNECTED) {
        return;
    }
    paced_.store(false, std::memory_order_release);
    const bool wasPaced = paced();
    pacerRefused_ = true;
    if (state == PW_FILTER_STATE_ERROR) {
        log_.error("PipeWire refused channel " + std::to_string(channel_) + "'s pacer" +
                   (error != nullptr ? std::string(": ") + error : std::string()) +
                   "; the channel is not paced");
    }
    if (wasPaced) {
        announceLatencies();
    }
}

void ChannelNodes::onPacerState(void* data, pw_filter_state /*old*/, pw_filter_state state,
                                const char* error) {
    static_cast<ChannelNodes*>(data)->pacerStateChanged(state, error);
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
        const spa_pod* params[] = {formatParam(builder, rate)};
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

// The source is started once a cycle, by the sink or by the pacer, never twice (its node would
// tell the graph twice in one cycle that it is done): while the one hands over to the other,
// both may run in one cycle, in either order.
bool ChannelNodes::firstStartIn(std::uint64_t cycle) {
    return cycle == 0 || startedIn_.exchange(cycle, std::memory_order_relaxed) != cycle;
}

void ChannelNodes::onSinkProcess(void* data) {
    auto* self = static_cast<ChannelNodes*>(data);
    if (self->paced_.load(std::memory_order_acquire)) {
        return;  // the block waits for the source, which the pacer starts next cycle
    }
    pw_time now{};
    pw_stream_get_time_n(self->sink_, &now, sizeof(now));
    if (!self->firstStartIn(static_cast<std::uint64_t>(now.now))) {
        return;  // the pacer started it this cycle, as it went; the block waits for the next
    }
    if (pw_stream_trigger_process(self->source_) < 0) {
        // The source will not take this cycle's buffer: give it back, or the sink runs dry.
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(self->sink_)) {
            pw_stream_queue_buffer(self->sink_, buffer);
        }
    }
}

void ChannelNodes::onPacerProcess(void* data, spa_io_position* position) {
    auto* self = static_cast<ChannelNodes*>(data);
    const std::uint64_t cycle = position != nullptr ? position->clock.nsec : 0;
    if (self->paced_.load(std::memory_order_acquire) && self->firstStartIn(cycle)) {
        pw_stream_trigger_process(self->source_);
    }
}

void ChannelNodes::onSourceProcess(void* data) {
    auto* self = static_cast<ChannelNodes*>(data);
    // The newest block the sink has; older ones a late cycle left behind go back unread, so
    // that the path never lags behind the graph.
    pw_buffer* in = nullptr;
    while (pw_buffer* newer = pw_stream_dequeue_buffer(self->sink_)) {
        if (in != nullptr) {
            pw_stream_queue_buffer(self->sink_, in);
        }
        in = newer;
    }
    pw_buffer* out = pw_stream_dequeue_buffer(self->source_);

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
        const std::size_t cycle = out->requested > 0 ? out->requested : self->lastFrames_;
        frames = std::min(frames, in != nullptr ? room : std::min(room, cycle));
    }
    if (frames == SIZE_MAX) {
        frames = 0;
    }
    if (in != nullptr) {
        self->lastFrames_ = frames;
    }
    const std::array<const float*, kAudioChannels> source{inPlanes[0], inPlanes[1]};
    processBlock(self->audio_, {source.data(), inCount}, {outPlanes.data(), outCount}, frames);

    if (out != nullptr) {
        for (std::size_t p = 0; p < outCount; ++p) {
            spa_chunk* chunk = out->buffer->datas[p].chunk;
            chunk->offset = 0;
            chunk->size = static_cast<std::uint32_t>(frames * sizeof(float));
            chunk->stride = sizeof(float);
        }
        pw_stream_queue_buffer(self->source_, out);
    }
    if (in != nullptr) {
        pw_stream_queue_buffer(self->sink_, in);
    }
}

// ---- Control thread --------------------------------------------------------------------------

// Each side tells the other the latency it sees, so that the graph reports the pair as one
// path: the sink passes on how old the audio it takes is, the source how long the audio it gives
// takes to be heard.
void ChannelNodes::passLatency(pw_stream* from, const spa_pod* param) {
    spa_latency_info latency{};
    if (param == nullptr || spa_latency_parse(param, &latency) < 0) {
        return;
    }
    const bool fromSink = from == sink_;
    // What a side's peers tell it comes in the direction opposite to its own.
    if (latency.direction != (fromSink ? SPA_DIRECTION_OUTPUT : SPA_DIRECTION_INPUT)) {
        return;
    }
    (fromSink ? upstream_ : downstream_) = latency;
    announceLatency(fromSink ? source_ : sink_, latency);
}

void ChannelNodes::announceLatency(pw_stream* to, spa_latency_info latency) {
    if (to == nullptr) {
        return;
    }
    if (paced()) {
        // Around the loop each side's peers pass on what the other side said: passing it on
        // again would grow without end. The pair's own cycle, and what its resamplers hold, is
        // then all it says, once, as the age of the audio the source gives: a program measuring
        // its round trip adds its capture and playback latencies and finds what it measures.
        latency = to == source_ ? SPA_LATENCY_INFO(
                                      latency.direction, .min_quantum = 1.0F, .max_quantum = 1.0F,
                                      .min_rate = resamplerFrames_, .max_rate = resamplerFrames_)
                                : SPA_LATENCY_INFO(latency.direction);
    } else {
        // Either way through the pair the audio passes both resamplers.
        latency.min_rate += resamplerFrames_;
        latency.max_rate += resamplerFrames_;
    }
    std::array<std::uint8_t, kPodBytes> buffer{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), buffer.size());
    const spa_pod* params[] = {spa_latency_build(&builder, SPA_PARAM_Latency, &latency)};
    pw_stream_update_params(to, params, 1);
}

// Props reach a stream only from outside (its own controls are not echoed): the desktop set a
// volume or mute on the node. The converter has just taken it as the volume to apply, so both
// nodes are told again what to show and to apply unity, before the owner hears of the change.
void ChannelNodes::takeDesktopProps(const spa_pod* param) {
    if (opening_) {
        return;
    }
    const DesktopChange change = desktopChange(param);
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
        self->takeDesktopProps(param);
    }
}

void ChannelNodes::onSourceParam(void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<ChannelNodes*>(data);
    if (id == SPA_PARAM_Latency) {
        self->passLatency(self->source_, param);
    } else if (id == SPA_PARAM_Props) {
        self->takeDesktopProps(param);
    }
}

}  // namespace tavrin::pw
