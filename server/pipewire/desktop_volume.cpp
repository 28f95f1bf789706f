/*
 * Carries a channel's volume and mute to and from PipeWire. Outward, a single call sets the
 * reported values together with the unity ones the converter applies; inward, a Props object is
 * unpacked field by field, and a property that is absent or fails to parse leaves its field empty.
 */
#include "pipewire/desktop_volume.h"

#include <spa/param/audio/raw.h>
#include <spa/param/props.h>
#include <spa/pod/iter.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "pipewire/audio_path.h"

namespace tavrin::pw {

bool setVolumeControls(pw_stream* stream, NodeVolume volume) {
    // Null means the control is not known yet; the caller has to call again later for the volume
    // to be shown.
    if (pw_stream_get_control(stream, SPA_PROP_channelVolumes) == nullptr) {
        return false;
    }
    std::array<float, kAudioChannels> shown{};
    shown.fill(volume.factor);
    std::array<float, kAudioChannels> unity{};
    unity.fill(1.0F);
    // Controls travel as float arrays, booleans included. Each entry in the call below is an ID, a
    // count and a pointer, and the closing 0 ends the list.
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

DesktopChange readDesktopChange(const spa_pod* param) {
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
        // Sized for SPA's channel limit rather than kAudioChannels, since the sender chooses how
        // many volumes it sends.
        std::array<float, SPA_AUDIO_MAX_CHANNELS> volumes{};
        const std::uint32_t count =
            spa_pod_copy_array(&prop->value, SPA_TYPE_Float, volumes.data(), volumes.size());
        // With a count of 0, max_element would return the first element, and its zero fill would
        // pass for a volume set to silence. Volumes of 0.2 and 0.6 give 0.6.
        if (count > 0) {
            change.factor = *std::max_element(volumes.begin(), volumes.begin() + count);
        }
    }
    return change;
}

}  // namespace tavrin::pw
