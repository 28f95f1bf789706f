/*
 * Works out the server's socket path through the environment lookup passed in, treating an empty
 * variable like an unset one.
 */
#include "pipewire/remote.h"

namespace tavrin::pw {
namespace {

bool set(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

std::string remoteSocket(const Getenv& getenv) {
    const char* remote = getenv("PIPEWIRE_REMOTE");
    std::string name = set(remote) ? remote : "pipewire-0";
    // The name is never empty here, so front() has a character to read.
    if (name.front() == '/') {
        return name;
    }
    for (const char* folder : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        if (const char* dir = getenv(folder); set(dir)) {
            return std::string(dir) + "/" + name;
        }
    }
    return name;
}

}  // namespace tavrin::pw
