/*
 * Opens a listening Unix socket at a path and later removes its file. open() connects to a socket
 * file already there to learn whether a server is behind it, and only then unlinks, binds and
 * listens. The device and inode noted on success let close() recognise its own file. An fd_ of -1
 * means not open, and the failure paths put it back.
 */
#include "listener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "contract/unix_socket.h"

namespace tavrin::daemon {
namespace {

constexpr int kBacklog = 64;

// Reads errno, so call it before anything else can change it.
std::string why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A socket file already at `path`: true when it may be replaced (nobody answers on it).
bool isStale(const sockaddr_un& addr, const std::string& path, std::string& error) {
    // lstat does not follow links, so a symbolic link at the path counts as "not a socket" and is
    // left alone.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return true;  // nothing there
    }
    if (!S_ISSOCK(info.st_mode)) {
        error = path + " exists and is not a socket";
        return false;
    }
    const int probe = hal::unix_socket::makeSocket();
    if (probe < 0) {
        error = why("socket");
        return false;
    }
    const int result = hal::unix_socket::connectTo(probe, addr);
    ::close(probe);
    // Refusal means the file exists but nobody listens on it. EAGAIN below means a full queue,
    // hence a live server.
    if (result == ECONNREFUSED) {
        return true;
    }
    error = result == 0 || result == EAGAIN
                ? "another server is already answering on " + path
                : "cannot tell whether " + path + " is in use: " + std::strerror(result);
    return false;
}

}  // namespace

Listener::~Listener() {
    close();
}

bool Listener::open(const hal::SocketLocation& location, std::string& error) {
    const auto addr = hal::unix_socket::address(location.path);
    if (!addr) {
        error = "socket path too long or empty: " + location.path;
        return false;
    }
    if (!hal::prepareSocketFolder(location, error) || !isStale(*addr, location.path, error)) {
        return false;
    }
    // bind fails on an existing file, so it has to go first; ENOENT is the ordinary first start.
    if (::unlink(location.path.c_str()) != 0 && errno != ENOENT) {
        error = why("cannot remove the stale socket " + location.path);
        return false;
    }
    fd_ = hal::unix_socket::makeSocket();
    if (fd_ < 0) {
        error = why("socket");
        return false;
    }
    // The socket file is born 0600: no moment where another user could connect.
    const mode_t previous = ::umask(0177);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
    const int bound = ::bind(fd_, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr));
    // Saved because the calls before why() could overwrite it.
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        errno = bindError;
        error = why("cannot bind " + location.path);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    struct stat info {};
    if (::chmod(location.path.c_str(), 0600) != 0 || ::lstat(location.path.c_str(), &info) != 0 ||
        ::listen(fd_, kBacklog) != 0) {
        error = why("cannot listen on " + location.path);
        ::unlink(location.path.c_str());
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Recorded only once listening works, so close() never compares against a half-made socket.
    path_ = location.path;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return true;
}

void Listener::close() {
    // Makes a second call harmless, as when the destructor follows an explicit close().
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    // A newer server may have taken the path over; its socket is not ours to remove.
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
        ::unlink(path_.c_str());
    }
}

}  // namespace tavrin::daemon
