// An install made by `cmake --install`, as the disk has it at the moment of the uninstall.
#pragma once

#include <string>
#include <string_view>

#include "maintenance/removal_rights.h"
#include "maintenance/uninstall_plan.h"

namespace tavrin::maintenance {

// What is at `path` (lstat: a link is itself), and whether this process's user owns it.
PathFacts pathFacts(const std::string& path);

// The plan for the install under `prefix` (absolute) whose list lies at `listPath`, relative to
// the prefix: notInstalledPlan when no list is there; unreadableListPlan when it cannot be read or
// is damaged, when the prefix is not where its path leads (a link on the way to it), or when
// removalRights refuses its entries on this disk; otherwise installPlan with the rights its
// removal needs.
UninstallPlan diskInstallPlan(const std::string& prefix, std::string_view listPath);

// The plan for the running panel `program` (absolute) as `cmake --install` put it: the install
// whose prefix holds it in `binDir` and whose list, at `listPath`, names it, as diskInstallPlan
// makes it. notInstalledPlan when it lives elsewhere, or when the list there does not name it: a
// list of some other install that happens to lie there does not speak for this panel.
UninstallPlan programInstallPlan(const std::string& program, std::string_view binDir,
                                 std::string_view listPath);

}  // namespace tavrin::maintenance
