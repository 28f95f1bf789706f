// Which output device the desktop plays on by default, as the session manager says in PipeWire's
// "default" metadata: listening on the default output follows it, and the driver itself picks
// the device, so that a default that is one of the channels (on a machine with no other sink)
// is never listened on.
//
// On the control thread only, like the registry it follows.
#pragma once

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tavrin::pw {

// The node name a "default.audio.sink" entry holds ({"name": "..."}), or empty.
std::string defaultSinkName(std::string_view value);

class DefaultOutput {
  public:
    using Changed = std::function<void()>;

    explicit DefaultOutput(Changed changed);
    ~DefaultOutput() { stop(); }
    DefaultOutput(const DefaultOutput&) = delete;
    DefaultOutput& operator=(const DefaultOutput&) = delete;
    DefaultOutput(DefaultOutput&&) = delete;
    DefaultOutput& operator=(DefaultOutput&&) = delete;

    // A metadata object the registry announced; followed when it is the "default" one.
    void noteMetadata(pw_registry* registry, std::uint32_t id, const spa_dict* props);
    void removed(std::uint32_t id);
    void stop();

    // The default output's node name; empty while there is none.
    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    static int onProperty(void* data, std::uint32_t subject, const char* key, const char* type,
                          const char* value);
    void set(std::string name);

    Changed changed_;
    pw_metadata* metadata_ = nullptr;
    std::uint32_t id_ = 0;
    spa_hook listener_{};
    pw_metadata_events events_{};
    std::string name_;
};

}  // namespace tavrin::pw
