/*
 * Puts failures into words in two ways. A status is looked up in a fixed table; for a call that
 * got no answer, examineSocket probes the path from stat through connect to the peer's user ID,
 * and unansweredWords turns the finding into a sentence. The probe stops at the first step that
 * explains the silence, so a later step can rely on the earlier ones having passed.
 */
#include "status_words.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "contract/unix_socket.h"

namespace tavrin::ctl {
namespace {

namespace st = hal::status;

constexpr std::array<std::pair<hal::Status, const char*>, 6> kWords{{
    {st::kUnknownProperty, "the object has no such property"},
    {st::kBadObject, "no such object: the driver is not installed, or the channel is hidden"},
    {st::kIllegalOperation, "the driver does not allow this"},
    {st::kUnsupportedFormat, "the driver does not take this value"},
    {st::kBadSize, "the value is too large, or of the wrong size for the property"},
    {st::kUnspecified, "the driver could not say what went wrong"},
}};

// Closes the descriptor it holds when it goes out of scope.
struct Socket {
    // Opened on construction; a negative value means there is no descriptor, and the destructor
    // then closes nothing.
    int fd = hal::unix_socket::makeSocket();
    Socket() = default;
    // Copying and moving are barred because two owners would close the same number twice, and by
    // the second close it might belong to another open file.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&&) = delete;
    Socket& operator=(Socket&&) = delete;
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

std::string statusWords(hal::Status status) {
    for (const auto& [code, words] : kWords) {
        if (code == status) {
            return words;
        }
    }
    return {};
}

SocketFinding examineSocket(const std::string& path) {
    using Kind = SocketFinding::Kind;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Saved at once, before another call can change errno.
        const int error = errno;
        // ENOTDIR means a parent in the path is not a directory, so nothing can exist at the path
        // either.
        if (error == ENOENT || error == ENOTDIR) {
            return {Kind::Missing};
        }
        return error == EACCES ? SocketFinding{Kind::NoAccess}
                               : SocketFinding{Kind::Unreachable, 0, error};
    }
    if (!S_ISSOCK(info.st_mode)) {
        return {Kind::NotASocket};
    }
    // A Unix socket address holds only a short path, so a path that gives no address is reported
    // as too long.
    const auto addr = hal::unix_socket::address(path);
    if (!addr) {
        return {Kind::Unreachable, 0, ENAMETOOLONG};
    }
    const Socket socket;
    if (socket.fd < 0) {
        return {Kind::Unreachable, 0, errno};
    }
    const int error = hal::unix_socket::connectTo(socket.fd, *addr);
    // A socket file outlives the process that bound it, so the file can exist while connecting to
    // it is refused.
    if (error == ECONNREFUSED) {
        return {Kind::NobodyListens};
    }
    if (error == EACCES || error == EPERM) {
        return {Kind::NoAccess};
    }
    if (error != 0) {
        return {Kind::Unreachable, 0, error};
    }
    const auto uid = hal::unix_socket::peerUid(socket.fd);
    // A peer whose user ID cannot be read is not called another user; it falls through to Silent,
    // as this user's own server does.
    if (uid && *uid != ::geteuid()) {
        return {Kind::AnotherUser, *uid};
    }
    return {Kind::Silent};
}

std::string unansweredWords(const SocketFinding& finding, const std::string& path,
                            std::chrono::milliseconds timeout) {
    using Kind = SocketFinding::Kind;
    switch (finding.kind) {
        case Kind::Missing:
            return "no driver is serving on " + path + " (is tavrin-driverd running?)";
        case Kind::NotASocket:
            return path + " is not a socket";
        case Kind::NoAccess:
            return path + " is not this user's to use (permission denied)";
        case Kind::NobodyListens:
            return "nothing answers on " + path + ": the driver that made it has stopped";
        case Kind::AnotherUser:
            return "the driver on " + path + " runs as another user (uid " +
                   std::to_string(finding.uid) + "), and answers only to its own user";
        case Kind::Silent:
            return "the driver on " + path + " did not answer within " +
                   std::to_string(timeout.count()) + " ms";
        case Kind::Unreachable:
            // Leaves the switch for the strerror text below. With no default label, compilers can
            // warn when a new kind is not handled here.
            break;
    }
    return path + " cannot be reached: " + std::strerror(finding.error);
}

}  // namespace tavrin::ctl
