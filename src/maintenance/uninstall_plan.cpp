/*
 * Turns facts from the caller into a plan, and later the runner's outcome and what remains into a
 * verdict. Each builder starts from a default UninstallPlan and sets only what differs, so a
 * changed default reaches every builder that leaves that field alone.
 */
#include "maintenance/uninstall_plan.h"

#include "maintenance/linux_removal.h"
#include "maintenance/uninstall_command.h"

namespace tavrin::maintenance {

UninstallPlan bundlePlan(std::string_view homeDirectory, std::string_view bundlePath) {
    UninstallPlan plan;
    plan.origin = Origin::kBundle;
    plan.command = uninstallCommand(homeDirectory, bundlePath);
    return plan;
}

UninstallPlan packagePlan(std::string_view program, std::string_view packageManager) {
    UninstallPlan plan;
    plan.origin = Origin::kPackage;
    plan.command = packageRemovalCommand(packageManager);
    plan.program = std::string(program);
    plan.stopsDriver = true;
    return plan;
}

UninstallPlan installPlan(std::string_view prefix, const InstalledFiles& installed, Rights rights) {
    UninstallPlan plan;
    plan.origin = Origin::kInstall;
    plan.rights = rights;
    for (const auto& file : installed.files) {
        plan.files.push_back(joinPath(prefix, file));
    }
    for (const auto& folder : installed.folders) {
        plan.folders.push_back(joinPath(prefix, folder));
    }
    // Built from the joined lists, so the command and the plan name the same absolute paths in the
    // same order.
    plan.command = manifestRemovalCommand(plan.files, plan.folders);
    plan.stopsDriver = true;
    return plan;
}

UninstallPlan unreadableListPlan(std::string_view listPath) {
    UninstallPlan plan;
    plan.origin = Origin::kUnreadableList;
    plan.files = {std::string(listPath)};
    return plan;
}

UninstallPlan notInstalledPlan() {
    return {};
}

Verdict verdictOf(platform::AdminOutcome outcome, const Remains& remains) {
    using platform::AdminOutcome;
    if (!remains.checked) {
        return outcome == AdminOutcome::kDone ? Verdict::kRemoved : Verdict::kCancelled;
    }
    // Asked before the outcome is looked at: with everything gone, even a refusal or an error
    // counts as removed.
    if (remains.nothing()) {
        return Verdict::kRemoved;
    }
    if (outcome == AdminOutcome::kRefused && remains.untouched) {
        return Verdict::kCancelled;
    }
    return Verdict::kFailed;
}

std::string displayPath(std::string_view path) {
    constexpr char kDelete = 0x7F;
    std::string shown(path);
    for (char& c : shown) {
        // The cast matters where char is signed: the bytes of é, 0xC3 0xA9, would be negative,
        // fall below 0x20 and turn into question marks.
        if (static_cast<unsigned char>(c) < 0x20U || c == kDelete) {
            c = '?';
        }
    }
    return shown;
}

}  // namespace tavrin::maintenance
