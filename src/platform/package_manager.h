// Asking the package manager which package holds a file.
#pragma once

#include <string>
#include <string_view>

namespace tavrin::platform {

inline constexpr const char* kPackageManagerProgram = "/usr/bin/dpkg";

// The environment variable that replaces the package manager for the tests, read only by a build
// made for them (stand_ins.h): an absolute path to a program that answers `-S PATTERN` and
// `--remove PACKAGE` as dpkg does. Any other value (empty, relative) counts as unset: the program
// is named in a command run as administrator, where a relative path would resolve against some
// unknown working folder.
inline constexpr const char* kPackageManagerVariable = "TAVRIN_PACKAGE_MANAGER";

// kPackageManagerProgram, or the replacement the environment names where the build reads it.
std::string packageManager();

// `path` as a search pattern that matches exactly that file: dpkg reads * ? [ ] as wildcards and
// a backslash as escaping the next character, so each of those five gets a backslash before it.
std::string exactSearchPattern(std::string_view path);

// True when `answer`, what the package manager printed for a search of `path`, attributes the
// file to `package`: a line "<packages>: <path>" whose comma-separated packages (each possibly
// ":<architecture>") include it. Diversion lines and any other file's line do not count.
bool attributes(std::string_view answer, std::string_view path, std::string_view package);

// Asks the package manager (`-S`) whether `path` belongs to `package`. False when it says no,
// cannot be run, or answers anything else.
bool packageHolds(const std::string& path, std::string_view package);

}  // namespace tavrin::platform
