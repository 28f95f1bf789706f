#include "pipewire/channel_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "contract/socket_path.h"

namespace tavrin::pw {
namespace {

// FNV-1a: stable from build to build and machine to machine, unlike std::hash.
std::uint64_t pathHash(const std::string& text) {
    constexpr std::uint64_t kOffset = 14695981039346656037ULL;
    constexpr std::uint64_t kPrime = 1099511628211ULL;
    std::uint64_t hash = kOffset;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * kPrime;
    }
    return hash;
}

// The socket's path with its folder's links resolved: one PipeWire reached through a linked
// folder is still the same one. The socket itself may be missing while PipeWire restarts.
std::string canonicalSocket(const std::string& socket) {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(socket, ec);
    return ec || canonical.empty() ? socket : canonical.string();
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) {
            return;
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

}  // namespace

std::string lockFileName(const std::string& socket) {
    constexpr std::size_t kNameKept = 64;
    std::string name = std::filesystem::path(socket).filename().string().substr(0, kNameKept);
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        c = plain ? c : '_';
    }
    char hash[17] = {};
    std::snprintf(hash, sizeof(hash), "%016llx",
                  static_cast<unsigned long long>(pathHash(socket)));  // NOLINT(google-runtime-int)
    return "pipewire." + name + "." + hash + ".lock";
}

ChannelLock::~ChannelLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool ChannelLock::take(const std::string& folder, const std::string& socket, std::string& error) {
    if (!hal::preparePrivateFolder(folder, error)) {
        return false;
    }
    const std::string canonical = canonicalSocket(socket);
    const std::string path = folder + "/" + lockFileName(canonical);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // A record lock, whose holder the kernel names. It is the process's: closing any other
    // descriptor of this file would let it go, and nothing else here opens it.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &whole) != 0) {
        const int why = errno;
        struct flock holder = whole;
        const bool held = why == EACCES || why == EAGAIN;
        const bool named = held && ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK &&
                           holder.l_pid > 0;
        ::close(fd);
        if (!held) {
            error = "cannot lock " + path + ": " + std::strerror(why);
            return false;
        }
        error = "another tavrin-driverd" +
                (named ? " (process " + std::to_string(holder.l_pid) + ")" : std::string()) +
                " owns the channels on PipeWire at " + canonical + "; not starting a second set";
        return false;
    }
    // For whoever looks: which PipeWire the file stands for.
    if (::ftruncate(fd, 0) == 0) {
        writeAll(fd, canonical + "\n");
    }
    fd_ = fd;
    return true;
}

}  // namespace tavrin::pw
