// Where the stand-in server's socket lives. The panel, tavrin-driverctl and tavrin-driverd all use
// this one rule, so they meet without configuration.
#pragma once

#include <string>

namespace tavrin::hal {

struct SocketLocation {
    std::string path;
    // True for the folders this rule makes up (under $XDG_RUNTIME_DIR or the temp directory):
    // the server creates them and insists they are the user's own and private. A path named by
    // the user ($TAVRIN_HAL_SOCKET, --socket) lives in a folder the user chose.
    bool privateFolder = false;
};

// The user's own folder for the server's files: $XDG_RUNTIME_DIR/tavrin, else
// <temp dir>/tavrin-<uid>.
std::string privateFolder();

// $TAVRIN_HAL_SOCKET if set and not empty, else hal.sock in privateFolder().
SocketLocation defaultSocketLocation();
inline std::string defaultSocketPath() {
    return defaultSocketLocation().path;
}

// Makes the socket's folder ready for a server: a missing folder is created with mode 0700; a
// private folder must belong to this user and is set to 0700. False with `error` filled in when
// the folder cannot be made safe.
bool prepareSocketFolder(const SocketLocation& location, std::string& error);
// Makes `folder` ready as a private one: created with mode 0700 when missing, this user's, 0700.
bool preparePrivateFolder(const std::string& folder, std::string& error);

}  // namespace tavrin::hal
