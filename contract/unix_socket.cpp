/*
 * Wraps the socket calls so that descriptors never block and failures come back as return values.
 * A caller turns a path into an address, makes a socket and connects it, and can then pair
 * sendSome with waitFor, which recasts a fixed deadline as poll timeouts. No descriptor is closed
 * here, so each stays the caller's to close.
 */
#include "contract/unix_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrin::hal::unix_socket {

std::optional<sockaddr_un> address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating NUL needs a byte too, so a path exactly as long as sun_path is refused, not
    // cut: an array of 108 bytes takes 107.
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) {
        return std::nullopt;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

int makeSocket() {
#ifdef SOCK_NONBLOCK
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
#else
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return fd;
#endif
}

int connectTo(int fd, const sockaddr_un& addr) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
        return 0;
    }
    return errno;
}

std::optional<uid_t> peerUid(int fd) {
#ifdef SO_PEERCRED
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials.uid;
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(fd, &uid, &gid) != 0) {
        return std::nullopt;
    }
    return uid;
#endif
}

short waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    for (;;) {
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero()) {
            return 0;
        }
        // Round up, so a sub-millisecond remainder still waits instead of spinning.
        const auto ms = duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1));
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(ms.count()));
        if (n > 0) {
            // May hold POLLERR or POLLHUP, which poll reports unasked, so test for the wanted bit.
            return p.revents;
        }
        // After a signal the loop works out the time left afresh, so interruptions do not stretch
        // the deadline.
        if (n < 0 && errno != EINTR) {
            return 0;
        }
    }
}

ssize_t sendSome(int fd, const void* data, std::size_t size) {
#ifdef MSG_NOSIGNAL
    return ::send(fd, data, size, MSG_NOSIGNAL);
#else
    return ::send(fd, data, size, 0);
#endif
}

}  // namespace tavrin::hal::unix_socket
