// Small helpers over Unix stream sockets, shared by the property-call client and the server.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <optional>
#include <string>

namespace tavrin::hal::unix_socket {

// sockaddr_un for `path`; nullopt when the path does not fit (about 107 bytes).
std::optional<sockaddr_un> address(const std::string& path);

// A new non-blocking, close-on-exec stream socket; -1 on failure.
int makeSocket();

// Non-blocking connect; 0 on success, else the errno value.
int connectTo(int fd, const sockaddr_un& addr);

// The effective user ID of the process at the other end; nullopt when it cannot be told.
std::optional<uid_t> peerUid(int fd);

// Waits for `events` on `fd` until `deadline`; the revents, or 0 on timeout or error.
short waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline);

// send() that never raises SIGPIPE.
ssize_t sendSome(int fd, const void* data, std::size_t size);

}  // namespace tavrin::hal::unix_socket
