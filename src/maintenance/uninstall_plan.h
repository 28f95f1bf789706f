// What the uninstall does on this machine, decided before anything runs, and how its outcome is
// told afterwards. Pure: the platform's facts (where the panel runs from, what installed it, what
// is still there) come in as arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/installed_files.h"
#include "maintenance/removal_rights.h"
#include "platform/admin_runner.h"

namespace tavrin::maintenance {

// How the running panel came onto the machine.
enum class Origin {
    kBundle,          // macOS: the written removal list, driver and plug-ins included
    kPackage,         // Linux: the Debian package
    kInstall,         // Linux: `cmake --install`, with its list of installed files
    kUnreadableList,  // Linux: an install whose list of files cannot be read, is damaged, or
                      // names a path that leads outside its prefix on the disk
    kNotInstalled,    // Linux: a build tree; nothing is installed, nothing is removed
};

struct UninstallPlan {
    Origin origin = Origin::kNotInstalled;
    // The command that removes Tavrin; empty when nothing is to run.
    std::string command;
    // Who runs it: the administrator, except for an install whose files are all the user's.
    Rights rights = Rights::kAdministrator;
    // kPackage: the panel's own file, by which the package is recognised.
    std::string program;
    // kInstall: the files and folders to remove, absolute, folders deepest first.
    // kUnreadableList: files holds the list's own path.
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // After the removal, this user's tavrin-driverd is stopped (Linux: it is an ordinary
    // process; on macOS the command restarts the audio server that hosts the driver).
    bool stopsDriver = false;
};

// The written macOS removal: uninstallCommand(home, bundle).
UninstallPlan bundlePlan(std::string_view homeDirectory, std::string_view bundlePath);
// The package removed through `packageManager`.
UninstallPlan packagePlan(std::string_view program, std::string_view packageManager);
// The files and folders of `installed`, each joined to `prefix`, removed with `rights`.
UninstallPlan installPlan(std::string_view prefix, const InstalledFiles& installed, Rights rights);
UninstallPlan unreadableListPlan(std::string_view listPath);
UninstallPlan notInstalledPlan();

// What of a plan is still there once its command has run.
struct Remains {
    // False where the platform cannot look (macOS: the written command reports success
    // whatever happened); then the runner's outcome alone decides.
    bool checked = true;
    // Nothing of the plan was removed.
    bool untouched = false;
    // kPackage: true while the package is still installed.
    bool package = false;
    // kInstall: the files still there, and the folders still there and empty, in plan order.
    std::vector<std::string> paths;

    [[nodiscard]] bool nothing() const { return !package && paths.empty(); }
};

enum class Verdict {
    kCancelled,  // nothing happened: the password was refused ("Uninstall cancelled.")
    kFailed,     // something is still there
    kRemoved,    // everything is gone
};

// Success only when everything is gone; "cancelled" only when the command did not run and
// nothing of the plan was removed; anything else is a failure, whatever the runner said.
Verdict verdictOf(platform::AdminOutcome outcome, const Remains& remains);

// A path as one line of text for the status line: every control character (a line break in a
// folder's name, say) shown as "?".
std::string displayPath(std::string_view path);

}  // namespace tavrin::maintenance
