// tavrin-driverctl: the command line of the stand-in server's socket. The whole program is this
// function, so tests run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tavrin::ctl {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a call answered a failure status, or no server
inline constexpr int kExitUsage = 2;   // the command line is wrong
inline constexpr int kExitRefused =
    3;  // the driver refused part of a write (hid no channel in use)

// Runs one command (`args` without the program name). `socketPath` is used unless the arguments
// name one with --socket.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::string& socketPath);

}  // namespace tavrin::ctl
