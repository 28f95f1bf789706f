/*
 * Turns entries of PipeWire's metadata into one remembered node name and calls back when an entry
 * changes it. While nothing is bound, noteMetadata() binds an object named "default" and registers
 * onProperty(), which passes matching entries through defaultSinkName() to set(). PipeWire keeps
 * pointers to the hook, the events table and this object while it listens, so stop() must detach
 * them before they go.
 */
#include "pipewire/default_output.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <utility>

namespace tavrin::pw {
namespace {

constexpr const char* kDefaultSinkKey = "default.audio.sink";

// PipeWire's interface calls are C macros that cast; these wrappers keep the casts out of the
// rest of the file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
pw_metadata* bindMetadata(pw_registry* registry, std::uint32_t id) {
    return static_cast<pw_metadata*>(
        pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
}

void listenToMetadata(pw_metadata* metadata, spa_hook* hook, const pw_metadata_events* events,
                      void* data) {
    pw_metadata_add_listener(metadata, hook, events, data);
}
#pragma GCC diagnostic pop

}  // namespace

std::string defaultSinkName(std::string_view value) {
    // With exceptions off, malformed text gives a discarded value, which is no object and so ends
    // as an empty name.
    const nlohmann::json parsed = nlohmann::json::parse(value, nullptr, false);
    if (!parsed.is_object()) {
        return {};
    }
    const auto name = parsed.find("name");
    return name != parsed.end() && name->is_string() ? name->get<std::string>() : std::string{};
}

DefaultOutput::DefaultOutput(Changed changed) : changed_(std::move(changed)) {
    events_.version = PW_VERSION_METADATA_EVENTS;
    events_.property = onProperty;
}

void DefaultOutput::noteMetadata(pw_registry* registry, std::uint32_t id, const spa_dict* props) {
    const char* name = props != nullptr ? spa_dict_lookup(props, PW_KEY_METADATA_NAME) : nullptr;
    if (metadata_ != nullptr || name == nullptr || std::strcmp(name, "default") != 0) {
        return;
    }
    metadata_ = bindMetadata(registry, id);
    if (metadata_ != nullptr) {
        id_ = id;
        // The hook may still hold links from an earlier binding, so it starts blank.
        listener_ = spa_hook{};
        listenToMetadata(metadata_, &listener_, &events_, this);
    }
}

void DefaultOutput::removed(std::uint32_t id) {
    if (metadata_ != nullptr && id == id_) {
        stop();
        set({});
    }
}

void DefaultOutput::stop() {
    if (metadata_ != nullptr) {
        // The hook sits in the proxy's listener list, so it is unlinked while the proxy still
        // exists.
        spa_hook_remove(&listener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
        metadata_ = nullptr;
    }
    name_.clear();
}

int DefaultOutput::onProperty(void* data, std::uint32_t subject, const char* key,
                              const char* /*type*/, const char* value) {
    auto* self = static_cast<DefaultOutput*>(data);
    // A null key clears every entry of the subject; the defaults are the core's, subject 0.
    if (subject == PW_ID_CORE && (key == nullptr || std::strcmp(key, kDefaultSinkKey) == 0)) {
        // A null value means the entry was removed, which counts as no default.
        self->set(key != nullptr && value != nullptr ? defaultSinkName(value) : std::string{});
    }
    return 0;
}

void DefaultOutput::set(std::string name) {
    // A repeated name calls nobody; a new one is stored first, so the callback already reads it
    // from name().
    if (name != name_) {
        name_ = std::move(name);
        if (changed_) {
            changed_();
        }
    }
}

}  // namespace tavrin::pw
