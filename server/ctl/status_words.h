// What a failed call means, in words: a status's number and four characters tell a person little,
// and 'stop' stands for anything from no server at all to another user's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "contract/hal.h"

namespace tavrin::ctl {

// Words for a status a call answered; "" for a status without a meaning of its own (one a test
// told the simulated driver to answer, say).
std::string statusWords(hal::Status status);

// What is at a socket path where no server answered.
struct SocketFinding {
    enum class Kind {
        Missing,        // nothing there
        NotASocket,     // something else
        NoAccess,       // the path or the socket is not this user's to use
        NobodyListens,  // a socket a stopped server left behind
        AnotherUser,    // a server answers, run by another user
        Silent,         // this user's server accepted, then did not answer
        Unreachable,    // something else went wrong: `error` says what
    };
    Kind kind = Kind::Unreachable;
    uid_t uid = 0;  // AnotherUser: whose server it is
    int error = 0;  // Unreachable: the errno
};

// Looks at `path` (connects, asks who is there, sends nothing).
SocketFinding examineSocket(const std::string& path);

// Why no driver answered on `path`, in words.
std::string unansweredWords(const SocketFinding& finding, const std::string& path,
                            std::chrono::milliseconds timeout);

}  // namespace tavrin::ctl
