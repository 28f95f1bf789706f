// One daemon owns the channels on one PipeWire, whatever the timing: before it publishes any
// node it takes an exclusive lock on a file named for that PipeWire's socket, in the user's own
// folder, and holds it for the rest of its life. Two daemons started at the same moment both
// see no channels on PipeWire yet; only one of them gets the lock. The socket's path is what
// makes a PipeWire "the same": it stays when PipeWire restarts, so a daemon started while the
// first one waits for PipeWire to come back is refused too.
#pragma once

#include <string>

namespace tavrin::pw {

// The lock file's name for the PipeWire at `socket`: the socket's own name, for whoever looks,
// and a hash of the whole path, so that PipeWires of one name in different folders differ.
std::string lockFileName(const std::string& socket);

class ChannelLock {
  public:
    ChannelLock() = default;
    ~ChannelLock();
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;
    ChannelLock(ChannelLock&&) = delete;
    ChannelLock& operator=(ChannelLock&&) = delete;

    // Takes the lock for the PipeWire at `socket`, its file in `folder` (a private folder, made
    // when missing). False with `error` saying which process holds it, or what failed. The lock
    // is the process's: a second take in the same process is not refused.
    bool take(const std::string& folder, const std::string& socket, std::string& error);

  private:
    int fd_ = -1;
};

}  // namespace tavrin::pw
