// The commands that remove Tavrin as Linux installed it, for /bin/sh run as administrator. Built
// from fixed words and single-quoted paths only, and never ending with 126 or 127 (which would
// read as a refused password), so the runner's status tells a refusal from a failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::maintenance {

// The package Tavrin's Debian package is.
inline constexpr std::string_view kPackageName = "tavrin";

// '<package manager>' --remove tavrin || exit 1
// The package manager removes what the package holds, runs the package's own scripts, and
// refuses (non-zero) when it cannot, for instance while another program holds its lock.
std::string packageRemovalCommand(std::string_view packageManager);

// r=0; cd -P -- 'P1' && [ "$PWD" = 'P1' ] && /bin/rm -f -- 'N1' || r=1; ...;
// cd -P -- 'Q1' && [ "$PWD" = 'Q1' ] && /bin/rmdir --ignore-fail-on-non-empty -- 'M1' || r=1; ...;
// exit $r
// Each path is taken in its folder: the shell moves into the folder and goes on only when the
// folder it reached has exactly the path given, so a link put anywhere above a path since it was
// checked leads nowhere (the folder the shell is in stays the one it checked, whatever is renamed
// meanwhile). Each file is then removed as itself (never a folder, never anything below one; a
// link and not what it points to), then each folder if it is empty: one the user put something
// into stays, and a link in a folder's place is not a folder. Every step is tried, and the command
// fails when any did (a path that is not absolute is such a step). Folders are removed in the
// order given, so the caller lists them deepest first.
std::string manifestRemovalCommand(const std::vector<std::string>& files,
                                   const std::vector<std::string>& folders);

}  // namespace tavrin::maintenance
