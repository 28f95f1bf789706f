/*
 * Takes the home directory from the environment and turns to the password database only when that
 * gives no absolute path; both sources must pass isAbsolute.
 */
#include "platform/home_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tavrin::platform {
namespace {

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string homeFromPasswordDatabase() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 4096;
    constexpr std::size_t kLargest = std::size_t{1} << 20U;
    // getpwuid_r answers ERANGE when the buffer is too small, so each retry doubles it, from 4096
    // to 8192 and so on, giving up beyond 1 MiB.
    for (; size <= kLargest; size *= 2) {
        std::vector<char> buffer(size);
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            continue;
        }
        if (error != 0 || found == nullptr || !isAbsolute(found->pw_dir)) {
            return {};
        }
        // The returned string copies the text before `buffer`, which holds it, is destroyed.
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home)) {
        return home;
    }
    return homeFromPasswordDatabase();
}

}  // namespace tavrin::platform
