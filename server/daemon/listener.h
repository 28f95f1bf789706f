// The server's listening socket: made private (folder 0700, socket 0600), replacing a stale
// socket file left by a crash but never a live server's.
#pragma once

#include <sys/types.h>

#include <string>

#include "contract/socket_path.h"

namespace tavrin::daemon {

class Listener {
  public:
    Listener() = default;
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    Listener(Listener&&) = delete;
    Listener& operator=(Listener&&) = delete;

    // False with `error` set when the socket cannot be made, or another server answers on it.
    bool open(const hal::SocketLocation& location, std::string& error);
    // Closes the socket and removes its file, unless the file is no longer ours.
    void close();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace tavrin::daemon
