#include "contract/socket_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tavrin::hal {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at call time
    return value != nullptr ? std::string(value) : std::string();
}

std::string tempDirectory() {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    return ec || dir.empty() ? std::string("/tmp") : dir.string();
}

// mkdir -p, new folders with mode 0700.
bool makeFolders(const std::filesystem::path& folder, std::string& error) {
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + built.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The folder exists (made with mode 0700 when missing); a private one belongs to this user and
// is set to 0700.
bool prepareFolder(const std::filesystem::path& folder, bool privateFolder, std::string& error) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            error = "cannot inspect " + folder.string() + ": " + std::strerror(errno);
            return false;
        }
        if (!makeFolders(folder, error)) {
            return false;
        }
        if (::stat(folder.c_str(), &info) != 0) {
            error = "cannot inspect " + folder.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!S_ISDIR(info.st_mode)) {
        error = folder.string() + " is not a folder";
        return false;
    }
    if (privateFolder) {
        // In a shared temp directory someone else may have made the folder first.
        struct stat own {};
        if (::lstat(folder.c_str(), &own) != 0 || !S_ISDIR(own.st_mode) ||
            own.st_uid != ::geteuid()) {
            error = folder.string() + " is not a folder of this user";
            return false;
        }
        if ((own.st_mode & 0777U) != 0700U && ::chmod(folder.c_str(), 0700) != 0) {
            error = "cannot make " + folder.string() + " private: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string privateFolder() {
    // A relative runtime folder is no runtime folder: the base-directory rules say to ignore it.
    if (auto runtime = environment("XDG_RUNTIME_DIR"); !runtime.empty() && runtime.front() == '/') {
        return runtime + "/tavrin";
    }
    return tempDirectory() + "/tavrin-" + std::to_string(::geteuid());
}

SocketLocation defaultSocketLocation() {
    if (auto path = environment("TAVRIN_HAL_SOCKET"); !path.empty()) {
        return {std::move(path), false};
    }
    return {privateFolder() + "/hal.sock", true};
}

bool prepareSocketFolder(const SocketLocation& location, std::string& error) {
    const auto folder = std::filesystem::path(location.path).parent_path();
    if (folder.empty()) {
        return true;  // a bare name: the working directory
    }
    return prepareFolder(folder, location.privateFolder, error);
}

bool preparePrivateFolder(const std::string& folder, std::string& error) {
    return prepareFolder(folder, true, error);
}

}  // namespace tavrin::hal
