#include "maintenance/removal_rights.h"

#include "maintenance/uninstall_command.h"

namespace tavrin::maintenance {
namespace {

// Walks `entry` from the prefix down. False when it must be refused; `mine` drops to false at the
// first folder on the way that is not the user's.
bool entryStaysInside(std::string_view prefix, std::string_view entry, const PathLookup& lookup,
                      bool& mine) {
    for (auto slash = entry.find('/'); slash != std::string_view::npos;
         slash = entry.find('/', slash + 1)) {
        const PathFacts folder = lookup(joinPath(prefix, entry.substr(0, slash)));
        switch (folder.kind) {
            case PathKind::kFolder:
                mine = mine && folder.mine;
                break;
            case PathKind::kMissing:
            case PathKind::kOther:
                return true;  // nothing below it to remove
            case PathKind::kLink:
            case PathKind::kUnknown:
                return false;
        }
    }
    const PathKind kind = lookup(joinPath(prefix, entry)).kind;
    return kind != PathKind::kLink && kind != PathKind::kUnknown;
}

}  // namespace

std::optional<Rights> removalRights(std::string_view prefix, const InstalledFiles& installed,
                                    const PathLookup& lookup) {
    const PathFacts top = lookup(std::string(prefix));
    if (top.kind != PathKind::kFolder) {
        return std::nullopt;
    }
    bool mine = top.mine;
    for (const auto* entries : {&installed.files, &installed.folders}) {
        for (const auto& entry : *entries) {
            if (!entryStaysInside(prefix, entry, lookup, mine)) {
                return std::nullopt;
            }
        }
    }
    return mine ? Rights::kUser : Rights::kAdministrator;
}

}  // namespace tavrin::maintenance
