#include "platform/bundle_path.h"

#include <unistd.h>

#include <vector>

namespace tavrin::platform {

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
            return {buffer.data(), static_cast<std::size_t>(length)};
        }
    }
    return {};
#else
    return {};
#endif
}

}  // namespace tavrin::platform
