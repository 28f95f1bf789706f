#include "platform/bundle_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace tavrin::platform {
namespace {

constexpr std::string_view kRemovedMark = " (deleted)";

}  // namespace

std::string applicationPath(std::string executableLink, bool fileRemoved) {
    if (fileRemoved && executableLink.ends_with(kRemovedMark)) {
        executableLink.resize(executableLink.size() - kRemovedMark.size());
    }
    return executableLink;
}

std::string bundlePath() {
#if defined(__linux__)
    // readlink neither terminates nor reports truncation, so grow until the name fits with room
    // to spare.
    constexpr std::size_t kLargest = std::size_t{1} << 16U;
    for (std::size_t size = 256; size <= kLargest; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            // The running file has no name left once it was removed or replaced.
            struct stat running {};
            const bool removed = stat("/proc/self/exe", &running) == 0 && running.st_nlink == 0;
            return applicationPath({buffer.data(), static_cast<std::size_t>(length)}, removed);
        }
    }
    return {};
#else
    return {};
#endif
}

}  // namespace tavrin::platform
