#include "platform/driver_stop.h"

#if defined(__linux__)
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "contract/unix_socket.h"
#endif

namespace tavrin::platform {

#if defined(__linux__)
namespace {

using Clock = std::chrono::steady_clock;

// A file descriptor closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

// Process descriptors through the system calls themselves: the C library's declarations of these
// two are not usable from C++ in every version it comes in.
int openProcess(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}
int signalProcess(int process, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0U));
}

int remaining(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A connection to whatever listens on the socket, or -1 (errno says why).
int connectToListener(const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        const int fd = hal::unix_socket::makeSocket();
        if (fd < 0) {
            return -1;
        }
        const int error = hal::unix_socket::connectTo(fd, address);
        if (error == 0) {
            return fd;
        }
        ::close(fd);
        // A full backlog: the listener is there and busy.
        if (error != EAGAIN || remaining(deadline) == 0) {
            errno = error;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

DriverStop stopDriver(const std::string& socketPath, std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    const auto address = hal::unix_socket::address(socketPath);
    if (!address) {
        return DriverStop::kNoneRunning;
    }
    const Descriptor connection(connectToListener(*address, deadline));
    if (connection.get() < 0) {
        // No socket, or one nobody listens on any more (a driver that crashed): none runs.
        return errno == EAGAIN ? DriverStop::kStillRunning : DriverStop::kNoneRunning;
    }
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof(peer) || peer.pid <= 0) {
        return DriverStop::kStillRunning;  // something listens, and it cannot be told what
    }
    if (peer.uid != ::geteuid()) {
        return DriverStop::kNoneRunning;  // not this user's: the panel would not talk to it
    }
    const Descriptor process(openProcess(peer.pid));
    if (process.get() < 0) {
        return errno == ESRCH ? DriverStop::kStopped : DriverStop::kStillRunning;
    }
    // The connection is still open, so its listener still runs and the descriptor holds it, not
    // a later process that reused the number.
    pollfd hangUp{connection.get(), POLLIN, 0};
    if (::poll(&hangUp, 1, 0) > 0 && (hangUp.revents & (POLLHUP | POLLERR)) != 0) {
        pollfd ended{process.get(), POLLIN, 0};
        return ::poll(&ended, 1, 0) > 0 ? DriverStop::kStopped : DriverStop::kStillRunning;
    }
    if (signalProcess(process.get(), SIGTERM) != 0) {
        return errno == ESRCH ? DriverStop::kStopped : DriverStop::kStillRunning;
    }
    pollfd ended{process.get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&ended, 1, remaining(deadline));
        if (ready > 0) {
            return DriverStop::kStopped;
        }
        if (ready == 0 || errno != EINTR) {
            return DriverStop::kStillRunning;
        }
    }
}

#else

DriverStop stopDriver(const std::string& /*socketPath*/, std::chrono::milliseconds /*patience*/) {
    return DriverStop::kNoneRunning;
}

#endif

}  // namespace tavrin::platform
