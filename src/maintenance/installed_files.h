// The list `cmake --install` leaves beside what it installed: every file it wrote and every folder
// it made, relative to the install's prefix, so that the panel's Uninstall can take away exactly
// those. Read here; written by packaging/installed_files_end.cmake.
//
// One entry a line, "file RELATIVE-PATH" or "folder RELATIVE-PATH"; lines starting with "#" and
// blank lines are comments. Folders come deepest first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::maintenance {

struct InstalledFiles {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// The list's entries; nullopt when a line is neither a comment nor an entry, or an entry's path
// is not a plain path inside the prefix (empty, absolute, or with an empty, "." or ".."
// component): what the administrator removes must stay within the install.
std::optional<InstalledFiles> parseInstalledFiles(std::string_view text);

// The install prefix of a program that lives in `binDir` (relative to the prefix, as installed:
// "bin"): the program's folder with `binDir` taken off its end, "/" when nothing is left.
// nullopt when `program` is not absolute or its folder does not end with `binDir`.
std::optional<std::string> installPrefix(std::string_view program, std::string_view binDir);

}  // namespace tavrin::maintenance
