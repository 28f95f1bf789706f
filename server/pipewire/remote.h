// Where a PipeWire client looks for its server, by the library's own rules, so that an error can
// say what was tried.
#pragma once

#include <functional>
#include <string>

namespace tavrin::pw {

using Getenv = std::function<const char*(const char*)>;

// The socket a client connects to: $PIPEWIRE_REMOTE when it is a path, else that name (default
// "pipewire-0") in $PIPEWIRE_RUNTIME_DIR, else $XDG_RUNTIME_DIR; just the name when neither is
// set.
std::string remoteSocket(const Getenv& getenv);

}  // namespace tavrin::pw
