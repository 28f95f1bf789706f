/*
 * Reads the text list of installed paths and derives an install's prefix from a program's path.
 * Parsing is all or nothing: one bad line discards every entry already collected.
 */
#include "maintenance/installed_files.h"

namespace tavrin::maintenance {
namespace {

// The trailing space is part of the keyword, so the path starts right after it and "files x" does
// not match.
constexpr std::string_view kFile = "file ";
constexpr std::string_view kFolder = "folder ";

// Relative, and every component a real name.
bool plainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    for (;;) {
        const auto slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        // An empty component comes from "a//b" and also from a trailing slash: "a/" leaves an
        // empty rest for the last round.
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        path.remove_prefix(slash + 1);
    }
}

}  // namespace

std::optional<InstalledFiles> parseInstalledFiles(std::string_view text) {
    InstalledFiles installed;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is taken whole, which empties the text and ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.starts_with(kFile) && plainRelativePath(line.substr(kFile.size()))) {
            installed.files.emplace_back(line.substr(kFile.size()));
        } else if (line.starts_with(kFolder) && plainRelativePath(line.substr(kFolder.size()))) {
            installed.folders.emplace_back(line.substr(kFolder.size()));
        } else {
            return std::nullopt;
        }
    }
    // Text with no entries gives an empty list, not nullopt.
    return installed;
}

std::optional<std::string> installPrefix(std::string_view program, std::string_view binDir) {
    const auto slash = program.rfind('/');
    if (!program.starts_with('/') || binDir.empty() || slash == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view folder = program.substr(0, slash);
    if (!folder.ends_with(binDir)) {
        return std::nullopt;
    }
    folder.remove_suffix(binDir.size());
    // "bin" must be a whole component: /usr/local/sbin is not /usr/local/s + bin.
    if (!folder.ends_with('/')) {
        return std::nullopt;
    }
    // /usr/local/bin with "bin" gives /usr/local; for /bin nothing is left and the prefix is "/".
    folder.remove_suffix(1);
    return folder.empty() ? std::string("/") : std::string(folder);
}

}  // namespace tavrin::maintenance
