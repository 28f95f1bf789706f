#include "pipewire/node_properties.h"

#include <pipewire/keys.h>
#include <spa/param/audio/format-utils.h>

#include <array>

#include "contract/properties.h"
#include "core/set_values.h"
#include "pipewire/audio_path.h"

namespace tavrin::pw {
namespace {

// Where a property's value comes from: written here, or the node's own.
enum class Value { Fixed, MediaClass, NodeName, Group, Description, Rate };

struct NodeProperty {
    const char* key;
    Value value;
    const char* fixed = nullptr;  // the value, when it is written here
};

// Far below the priorities real devices carry (about 1000 to 2000), so that the session manager
// never makes a channel the default device, nor the graph's driver, while a real device is there.
constexpr const char* kPriority = "1";

// Both nodes of a channel, as PipeWire and the session manager read them.
constexpr std::array kChannelNodeProperties{
    // Which side of the channel the node is: programs play into the sink, record from the source.
    NodeProperty{PW_KEY_MEDIA_CLASS, Value::MediaClass},
    NodeProperty{PW_KEY_NODE_NAME, Value::NodeName},
    // What the desktop shows: the channel's name.
    NodeProperty{PW_KEY_NODE_DESCRIPTION, Value::Description},
    NodeProperty{PW_KEY_MEDIA_NAME, Value::Description},
    // One group: both nodes are always run by the same driver, so the sink's trigger starts the
    // source in the same cycle.
    NodeProperty{PW_KEY_NODE_GROUP, Value::Group},
    // One link group: the pair is linked inside this process, sink to source, as a loopback's
    // nodes are.
    NodeProperty{PW_KEY_NODE_LINK_GROUP, Value::Group},
    // No hardware behind it.
    NodeProperty{PW_KEY_NODE_VIRTUAL, Value::Fixed, "true"},
    // Stereo, as the channel's audio path is.
    NodeProperty{PW_KEY_AUDIO_CHANNELS, Value::Fixed, "2"},
    NodeProperty{SPA_KEY_AUDIO_POSITION, Value::Fixed, "FL,FR"},
    // The channel's own rate: PipeWire's converters resample to and from the graph's.
    NodeProperty{PW_KEY_AUDIO_RATE, Value::Rate},
    // The converter's resampler starts with its buffers filled with silence, which shapes the
    // first samples it gives.
    NodeProperty{"resample.prefill", Value::Fixed, "true"},
    // Never the default device, nor the graph's driver, while a real device is there.
    NodeProperty{PW_KEY_PRIORITY_SESSION, Value::Fixed, kPriority},
    NodeProperty{PW_KEY_PRIORITY_DRIVER, Value::Fixed, kPriority},
    // The sink's monitor, offered to recorders as a source of its own, follows the volume and
    // mute the node shows, which are the fader's.
    NodeProperty{"monitor.channel-volumes", Value::Fixed, "true"},
    // The session manager remembers the volume of every node it takes for a stream, keyed by its
    // media name, which is the channel's name, and sets it on the node whenever a node of that
    // name appears: a renamed channel came back with another name's volume, and every name left
    // an entry behind. The driver's saved state is a channel's only memory. Like a device's node,
    // whose volume its device keeps, the nodes say (by the property that tells that the volumes
    // of a device's routes are the node's) that their volume is kept elsewhere, and the session
    // manager neither sets nor keeps it.
    NodeProperty{"device.routes", Value::Fixed, "1"},
};

}  // namespace

std::string sinkNodeName(int channel) {
    return "tavrin_" + std::to_string(channel);
}

std::string sourceNodeName(int channel) {
    return sinkNodeName(channel) + ".source";
}

bool isChannelNodeName(std::string_view name) {
    return core::isChannelDeviceName(name);
}

pw_properties* channelNodeProperties(const char* mediaClass, int channel,
                                     const std::string& description, std::uint32_t rate) {
    const bool sink = std::string_view(mediaClass) == "Audio/Sink";
    const std::string nodeName = sink ? sinkNodeName(channel) : sourceNodeName(channel);
    const std::string group = sinkNodeName(channel);
    const std::string rateText = std::to_string(rate);
    pw_properties* props = pw_properties_new(nullptr, nullptr);
    if (props == nullptr) {
        return nullptr;
    }
    for (const NodeProperty& property : kChannelNodeProperties) {
        const char* value = property.fixed;
        switch (property.value) {
            case Value::Fixed:
                break;
            case Value::MediaClass:
                value = mediaClass;
                break;
            case Value::NodeName:
                value = nodeName.c_str();
                break;
            case Value::Group:
                value = group.c_str();
                break;
            case Value::Description:
                value = description.c_str();
                break;
            case Value::Rate:
                value = rateText.c_str();
                break;
        }
        pw_properties_set(props, property.key, value);
    }
    return props;
}

std::string listenNodeName(int channel) {
    return sinkNodeName(channel) + ".listen";
}

pw_properties* listenStreamProperties(int channel, const std::string& mediaName,
                                      const std::string& output, std::uint32_t rate) {
    const std::string group = sinkNodeName(channel);
    const std::string rateText = std::to_string(rate);
    const std::string name = listenNodeName(channel);
    pw_properties* props = pw_properties_new(
        PW_KEY_NODE_NAME, name.c_str(), PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
        "Playback", PW_KEY_MEDIA_CLASS, "Stream/Output/Audio", PW_KEY_MEDIA_NAME, mediaName.c_str(),
        // Run by the channel's driver in the channel's cycle, as the pacer is.
        PW_KEY_NODE_GROUP, group.c_str(), PW_KEY_AUDIO_CHANNELS, "2", SPA_KEY_AUDIO_POSITION,
        "FL,FR", PW_KEY_AUDIO_RATE, rateText.c_str(), nullptr);
    if (props != nullptr && !output.empty()) {
        // The device the driver chose, and no other: when it goes, the session manager would
        // otherwise move the stream to the default output, which may be where the user did not
        // ask to hear the channel, or a channel itself.
        pw_properties_set(props, PW_KEY_TARGET_OBJECT, output.c_str());
        pw_properties_set(props, PW_KEY_NODE_DONT_RECONNECT, "true");
    }
    return props;
}

pw_properties* pacerProperties(int channel) {
    const std::string group = sinkNodeName(channel);
    const std::string name = group + ".pacer";
    // In the channel's group, so that it runs in the same cycle as the nodes it starts; virtual,
    // as they are.
    return pw_properties_new(PW_KEY_NODE_NAME, name.c_str(), PW_KEY_NODE_DESCRIPTION, name.c_str(),
                             PW_KEY_NODE_GROUP, group.c_str(), PW_KEY_NODE_VIRTUAL, "true",
                             nullptr);
}

const spa_pod* channelFormat(spa_pod_builder& builder, std::uint32_t rate) {
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32P;
    info.rate = rate;
    info.channels = kAudioChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    return spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info);
}

}  // namespace tavrin::pw
