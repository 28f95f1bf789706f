#include "maintenance/installation.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "contract/socket_path.h"
#include "maintenance/install_on_disk.h"
#include "maintenance/linux_removal.h"
#include "maintenance/uninstall_command.h"
#include "platform/bundle_path.h"
#include "platform/driver_stop.h"
#include "platform/home_directory.h"
#include "platform/package_manager.h"
#include "platform/run_program.h"

namespace tavrin::maintenance {
namespace {

// How long the driver gets to save its channels and end: what its user service allows it.
constexpr std::chrono::seconds kDriverPatience{10};

// Where this build installs its programs and the list of what it installed, relative to the
// install's prefix (set by the build).
constexpr std::string_view kBinDir = TAVRIN_INSTALL_BINDIR;
constexpr std::string_view kInstalledFilesList = TAVRIN_INSTALLED_FILES;

// Something is at `path` (a link counts as itself). A path that cannot be looked at counts as
// there: only a path known to be gone is gone.
bool present(const std::string& path) {
    return pathFacts(path).kind != PathKind::kMissing;
}

bool emptyFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error) && std::filesystem::is_empty(path, error) &&
           !error;
}

class MachineInstallation final : public Installation {
  public:
    UninstallPlan plan() override {
#if defined(__APPLE__)
        return bundlePlan(platform::homeDirectory(), platform::bundlePath());
#else
        const std::string program = platform::bundlePath();
        if (program.empty()) {
            return notInstalledPlan();
        }
        if (platform::packageHolds(program, kPackageName)) {
            return packagePlan(program, platform::packageManager());
        }
        return programInstallPlan(program, kBinDir, kInstalledFilesList);
#endif
    }

    Remains remains(const UninstallPlan& plan) override {
        Remains remains;
        switch (plan.origin) {
            case Origin::kBundle:
                remains.checked = false;
                break;
            case Origin::kPackage:
                remains.package = platform::packageHolds(plan.program, kPackageName);
                remains.untouched = remains.package;
                break;
            case Origin::kInstall: {
                std::size_t files = 0;
                for (const auto& file : plan.files) {
                    if (present(file)) {
                        remains.paths.push_back(file);
                        ++files;
                    }
                }
                for (const auto& folder : plan.folders) {
                    if (emptyFolder(folder)) {
                        remains.paths.push_back(folder);
                    }
                }
                remains.untouched = files == plan.files.size();
                break;
            }
            case Origin::kUnreadableList:
            case Origin::kNotInstalled:
                break;
        }
        return remains;
    }

    platform::AdminOutcome runAsUser(const std::string& command) override {
        const int status =
            platform::runProgram({"/bin/sh", "-c", command}, platform::ProgramLookup::kExactPath);
        // No password was asked, so nothing can have been refused.
        return status == 0 ? platform::AdminOutcome::kDone : platform::AdminOutcome::kFailed;
    }

    bool stopDriver() override {
        return platform::stopDriver(hal::defaultSocketPath(), kDriverPatience) !=
               platform::DriverStop::kStillRunning;
    }
};

}  // namespace

Installation::~Installation() = default;

std::unique_ptr<Installation> makeInstallation() {
    return std::make_unique<MachineInstallation>();
}

}  // namespace tavrin::maintenance
