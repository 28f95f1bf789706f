/*
 * Builds the shell commands that remove a package or a list of files and folders. Each path
 * becomes its own step, and a failed step sets r=1 without stopping the later ones.
 */
#include "maintenance/linux_removal.h"

#include <optional>
#include <utility>

#include "maintenance/uninstall_command.h"

namespace tavrin::maintenance {
namespace {

// `path`'s folder and its last component; nullopt when it is not absolute or ends in "/".
std::optional<std::pair<std::string_view, std::string_view>> folderAndName(std::string_view path) {
    const auto slash = path.rfind('/');
    if (!path.starts_with('/') || slash + 1 == path.size()) {
        return std::nullopt;
    }
    // "/usr/bin/x" splits into "/usr/bin" and "x"; "/x" keeps "/" as its folder instead of an
    // empty string.
    return std::pair{slash == 0 ? path.substr(0, 1) : path.substr(0, slash),
                     path.substr(slash + 1)};
}

void appendSteps(std::string& command, std::string_view remove,
                 const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        const auto split = folderAndName(path);
        if (!split) {
            command.append("; r=1");
            continue;
        }
        const std::string folder = shellQuote(split->first);
        // cd -P makes PWD the folder's resolved path, so a link on the way makes the comparison
        // fail. The && chain then skips the removal, which otherwise names only the last
        // component.
        command.append("; cd -P -- ");
        command.append(folder);
        command.append(" && [ \"$PWD\" = ");
        command.append(folder);
        command.append(" ] && ");
        command.append(remove);
        command.append(" -- ");
        command.append(shellQuote(split->second));
        command.append(" || r=1");
    }
}

}  // namespace

std::string packageRemovalCommand(std::string_view packageManager) {
    std::string command = shellQuote(packageManager);
    command.append(" --remove ");
    command.append(kPackageName);
    command.append(" || exit 1");
    return command;
}

std::string manifestRemovalCommand(const std::vector<std::string>& files,
                                   const std::vector<std::string>& folders) {
    std::string command = "r=0";
    appendSteps(command, "/bin/rm -f", files);
    // Files go first, since a folder still holding them would stay.
    appendSteps(command, "/bin/rmdir --ignore-fail-on-non-empty", folders);
    command.append("; exit $r");
    return command;
}

}  // namespace tavrin::maintenance
