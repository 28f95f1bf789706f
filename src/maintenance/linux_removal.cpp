#include "maintenance/linux_removal.h"

#include "maintenance/uninstall_command.h"

namespace tavrin::maintenance {
namespace {

void appendWords(std::string& command, const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        command.push_back(' ');
        command.append(shellQuote(path));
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
    if (!files.empty()) {
        command.append("; /bin/rm -f --");
        appendWords(command, files);
        command.append(" || r=1");
    }
    if (!folders.empty()) {
        command.append("; /bin/rmdir --ignore-fail-on-non-empty --");
        appendWords(command, folders);
        command.append(" || r=1");
    }
    command.append("; exit $r");
    return command;
}

}  // namespace tavrin::maintenance
