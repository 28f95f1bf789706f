// The uninstall's view of the platform: what installed the running panel, what of it is still
// there after the removal, and this user's driver. Behind a seam so that the panel's tests decide
// what they find; the real one looks at this machine.
#pragma once

#include <memory>
#include <string>

#include "maintenance/uninstall_plan.h"

namespace tavrin::maintenance {

class Installation {
  public:
    Installation() = default;
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;
    Installation(Installation&&) = delete;
    Installation& operator=(Installation&&) = delete;
    virtual ~Installation();

    // What the uninstall removes here, and the command that does it.
    virtual UninstallPlan plan() = 0;
    // Runs a plan's command with the user's own rights (Rights::kUser): kDone when it exited 0,
    // kFailed otherwise; never kRefused, since no password is asked.
    virtual platform::AdminOutcome runAsUser(const std::string& command) = 0;
    // What of `plan` is still there.
    virtual Remains remains(const UninstallPlan& plan) = 0;
    // Stops this user's tavrin-driverd; true when none runs afterwards.
    virtual bool stopDriver() = 0;
};

// This machine's. On macOS: the written removal list of the running bundle and the home folder.
// On Linux, in this order: the package when the package manager says the panel's file is the
// `tavrin` package's; the files an install wrote when its list lies where this build installs
// it (relative to the panel's folder) and names the panel, with every entry inside the prefix
// on the disk (a list with a link on the way to an entry is refused whole), removed as the user
// when the prefix and the folders holding the entries are the user's; otherwise nothing is
// installed.
std::unique_ptr<Installation> makeInstallation();

}  // namespace tavrin::maintenance
