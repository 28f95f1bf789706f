/*
 * Works out from the disk what an uninstall may remove, starting either from a prefix or from the
 * path of the running program. The list is read and parsed, the prefix is checked to be its own
 * resolved path, and the removal rights are settled before a plan is made; a failure at any of
 * these steps gives a plan without removal.
 */
#include "maintenance/install_on_disk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "maintenance/uninstall_command.h"

namespace tavrin::maintenance {

PathFacts pathFacts(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // ENOTDIR means a parent in the path is not a folder, so nothing can lie there. Other
        // errors, such as a denied search, prove nothing and give kUnknown.
        return {errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kUnknown,
                false};
    }
    PathKind kind = PathKind::kOther;
    if (S_ISLNK(info.st_mode)) {
        kind = PathKind::kLink;
    } else if (S_ISDIR(info.st_mode)) {
        kind = PathKind::kFolder;
    }
    return {kind, info.st_uid == ::geteuid()};
}

UninstallPlan diskInstallPlan(const std::string& prefix, std::string_view listPath) {
    const std::string list = joinPath(prefix, listPath);
    // Only a list known to be missing means "not installed"; one that cannot be looked at goes on
    // and is judged by the read below.
    if (pathFacts(list).kind == PathKind::kMissing) {
        return notInstalledPlan();
    }
    std::ifstream in(list, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto installed = in.bad() || !in.is_open() ? std::nullopt : parseInstalledFiles(text);
    if (!installed) {
        return unreadableListPlan(list);
    }
    std::error_code error;
    const auto resolved = std::filesystem::canonical(prefix, error);
    // If /opt links to /data/opt, the prefix /opt/app resolves to /data/opt/app and is refused.
    if (error || resolved.string() != prefix) {
        return unreadableListPlan(list);
    }
    const auto rights = removalRights(prefix, *installed, pathFacts);
    if (!rights) {
        return unreadableListPlan(list);
    }
    return installPlan(prefix, *installed, *rights);
}

UninstallPlan programInstallPlan(const std::string& program, std::string_view binDir,
                                 std::string_view listPath) {
    const auto prefix = installPrefix(program, binDir);
    if (!prefix) {
        return notInstalledPlan();
    }
    UninstallPlan plan = diskInstallPlan(*prefix, listPath);
    if (plan.origin != Origin::kInstall) {
        return plan;
    }
    for (const auto& file : plan.files) {
        // Paths are compared as text, so the list must lead to exactly the program's own spelling.
        if (file == program) {
            return plan;
        }
    }
    return notInstalledPlan();
}

}  // namespace tavrin::maintenance
