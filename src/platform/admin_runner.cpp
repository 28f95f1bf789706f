#include "platform/admin_runner.h"

#include "platform/stand_ins.h"

namespace tavrin::platform {
namespace {

class ProgramAdminRunner final : public AdminRunner {
  public:
    AdminOutcome run(const std::string& shellCommand,
                     const std::string& appleScriptSource) override {
        const auto commandLine = machineAdminCommandLine(shellCommand, appleScriptSource);
        return adminOutcome(runProgram(commandLine.argv, commandLine.lookup));
    }
};

}  // namespace

// Defined out of line so that the class's vtable has one home, here.
AdminRunner::~AdminRunner() = default;

AdminOutcome adminOutcome(int exitStatus) {
    constexpr int kDismissed = 126;
    constexpr int kNotAuthorized = 127;
    if (exitStatus == 0) {
        return AdminOutcome::kDone;
    }
    // Status 126 gives kRefused, while 1 falls through to kFailed.
    if (exitStatus == kNotRun || exitStatus == kDismissed || exitStatus == kNotAuthorized) {
        return AdminOutcome::kRefused;
    }
    return AdminOutcome::kFailed;
}

AdminCommandLine adminCommandLine(const std::string& shellCommand,
                                  const std::string& appleScriptSource,
                                  const std::optional<std::string>& runnerOverride) {
    if (runnerOverride && !runnerOverride->empty()) {
        // "runner" is searched on PATH; "./runner" has a slash and is taken as an exact path.
        const bool bareName = runnerOverride->find('/') == std::string::npos;
        return {{*runnerOverride, shellCommand},
                bareName ? ProgramLookup::kSearchPath : ProgramLookup::kExactPath};
    }
#if defined(__APPLE__)
    return {{"/usr/bin/osascript", "-e", appleScriptSource}, ProgramLookup::kExactPath};
#else
    static_cast<void>(appleScriptSource);
    // pkexec starts its program without a shell, so sh parses shellCommand, passed whole as one
    // argument; quoting inside it must already suit sh.
    return {{"/usr/bin/pkexec", "/bin/sh", "-c", shellCommand}, ProgramLookup::kExactPath};
#endif
}

AdminCommandLine machineAdminCommandLine(const std::string& shellCommand,
                                         const std::string& appleScriptSource) {
    return adminCommandLine(shellCommand, appleScriptSource, standIn(kAdminRunnerVariable));
}

std::unique_ptr<AdminRunner> makeAdminRunner() {
    return std::make_unique<ProgramAdminRunner>();
}

}  // namespace tavrin::platform
