// Before an install's files are removed: every entry of its list must lie inside the prefix on
// the disk as it is now, not only in the list's words. A link in place of an entry, or of a folder
// above one, could lead the removal anywhere: any program of the user that can write the prefix
// could so have the administrator remove any file of the machine. Such a list is refused whole.
// And the removal gets the rights it needs, no more: the user's own, without a password, when
// everything it changes is the user's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "maintenance/installed_files.h"

namespace tavrin::maintenance {

// What is at a path, the path itself and not what a link there leads to.
enum class PathKind {
    kMissing,  // nothing (or a folder above it is not a folder)
    kFolder,
    kLink,
    kOther,    // a file, or anything else that is not a folder
    kUnknown,  // it could not be looked at
};

struct PathFacts {
    PathKind kind = PathKind::kUnknown;
    bool mine = false;  // owned by the user the panel runs as
};

using PathLookup = std::function<PathFacts(const std::string& path)>;

// Who removes an install's files.
enum class Rights {
    kUser,           // the user, as the panel runs: no password
    kAdministrator,  // through the administrator runner
};

// nullopt when the list is refused: `prefix` is not a folder, or an entry, or a folder above it
// inside the prefix, is a link or cannot be looked at. An entry whose folder is missing, or is
// not a folder, is gone already and changes nothing. kUser when the prefix and every folder inside
// it that holds an entry, or a folder above one, are the user's (removing an entry changes its
// folder); kAdministrator otherwise. Paths are `prefix` joined to the list's relative entries.
std::optional<Rights> removalRights(std::string_view prefix, const InstalledFiles& installed,
                                    const PathLookup& lookup);

}  // namespace tavrin::maintenance
