// Settings the panel chooses for its toolkit while the application is made: each only where
// the user has not set it, and none passed on to the programs the panel starts.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace tavrin::app {

struct ToolkitChoice {
    const char* variable;
    const char* value;
};

inline constexpr std::array kToolkitChoices{
    // The panel wakes 25 times a second, and Qt's own event dispatcher does that with less work
    // than GLib's; nothing in the panel needs GLib's loop.
    ToolkitChoice{"QT_NO_GLIB", "1"},
    // With X11 shared-memory images, Qt waits for the display server to answer before it
    // paints again any part of the window it has just shown. The meters repaint the same few
    // pixels 25 times a second: sending those pixels costs less than that wait, which was the
    // larger part of the panel's drawing. A whole frame is sent only when the window is first
    // shown.
    ToolkitChoice{"QT_XCB_NO_MITSHM", "1"},
};

// Sets the choices the environment leaves open for as long as it lives, then removes them again.
class ScopedToolkitChoices {
  public:
    explicit ScopedToolkitChoices(std::span<const ToolkitChoice> choices = kToolkitChoices);
    ~ScopedToolkitChoices();
    ScopedToolkitChoices(const ScopedToolkitChoices&) = delete;
    ScopedToolkitChoices& operator=(const ScopedToolkitChoices&) = delete;
    ScopedToolkitChoices(ScopedToolkitChoices&&) = delete;
    ScopedToolkitChoices& operator=(ScopedToolkitChoices&&) = delete;

  private:
    std::vector<const char*> chosen;
};

}  // namespace tavrin::app
