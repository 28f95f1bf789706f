// The uninstall's view of the platform: what installed the running panel, what of it is still
// there after the removal, and this user's driver. Behind a seam so that the panel's tests decide
// what they find; the real one looks at this machine.
#pragma once

#include <memory>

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
    // What of `plan` is still there.
    virtual Remains remains(const UninstallPlan& plan) = 0;
    // Stops this user's tavrin-driverd; true when none runs afterwards.
    virtual bool stopDriver() = 0;
};

// This machine's. On macOS: the written removal list of the running bundle and the home folder.
// On Linux, in this order: the package when the package manager says the panel's file is the
// `tavrin` package's; the files an install wrote when its list lies where this build installs
// it (relative to the panel's folder) and names the panel; otherwise nothing is installed.
std::unique_ptr<Installation> makeInstallation();

}  // namespace tavrin::maintenance
