// Stopping this user's tavrin-driverd, the one the panel talks to.
#pragma once

#include <chrono>
#include <string>

namespace tavrin::platform {

enum class DriverStop {
    kNoneRunning,   // nothing of this user's answers on the socket
    kStopped,       // it answered, was asked to stop and has ended
    kStillRunning,  // it answered and has not ended within the patience given
};

// Ends the tavrin-driverd listening on `socketPath` (the panel's socket): the process at the
// socket's other end, when it runs as this user, is sent SIGTERM (the stop a user service gets:
// it saves the channels and removes its socket) and waited for up to `patience`. The process is
// held by a process descriptor taken while its connection is open, so a process that ended
// meanwhile is never confused with another that took its number. Linux only; elsewhere the
// driver lives in the system's audio server and this answers kNoneRunning.
DriverStop stopDriver(const std::string& socketPath, std::chrono::milliseconds patience);

}  // namespace tavrin::platform
