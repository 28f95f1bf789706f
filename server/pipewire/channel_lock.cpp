#include "pipewire/channel_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/hal/socket_path.h"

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

// The process the holder wrote on the file's first line; empty until it has.
std::string holderOf(int fd) {
    std::array<char, 32> text{};
    const ssize_t n = ::pread(fd, text.data(), text.size() - 1, 0);
    const std::string written(text.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t end = written.find('\n');  // a line half written is none
    const std::string pid = end == std::string::npos ? std::string() : written.substr(0, end);
    const bool digits = !pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos;
    return digits ? pid : std::string();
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
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        const std::string holder = why == EWOULDBLOCK ? holderOf(fd) : std::string();
        ::close(fd);
        if (why != EWOULDBLOCK) {
            error = "cannot lock " + path + ": " + std::strerror(why);
            return false;
        }
        error = "another tavrin-driverd" +
                (holder.empty() ? std::string() : " (process " + holder + ")") +
                " owns the channels on PipeWire at " + canonical + "; not starting a second set";
        return false;
    }
    // Who holds it, and for which PipeWire, for the next daemon and whoever looks.
    if (::ftruncate(fd, 0) == 0) {
        writeAll(fd, std::to_string(::getpid()) + "\n" + canonical + "\n");
    }
    fd_ = fd;
    return true;
}

}  // namespace tavrin::pw
