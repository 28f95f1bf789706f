// Running the uninstall command with administrator rights.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/run_program.h"

namespace tavrin::platform {

// How a run as administrator ended.
enum class AdminOutcome {
    kDone,     // the command ran and exited 0
    kRefused,  // it did not run: the password request was cancelled or refused, or the runner
               // could not be started (or was ended by a signal)
    kFailed,   // it ran and failed: any other non-zero exit
};

// The outcome of the runner's exit status (kNotRun when it could not be started or was ended by
// a signal). 126 and 127 are how pkexec says that the command did not run: the request was
// dismissed, or not granted; the commands the uninstall builds never end with either. Every other
// non-zero status is the command's own failure.
AdminOutcome adminOutcome(int exitStatus);

// Runs one shell command as administrator after the platform has asked for a password. Blocks
// until the password request is answered and the command has ended.
class AdminRunner {
  public:
    AdminRunner() = default;
    AdminRunner(const AdminRunner&) = delete;
    AdminRunner& operator=(const AdminRunner&) = delete;
    virtual ~AdminRunner();

    // Both forms of the same command are given; each platform runs the one it understands
    // (macOS the AppleScript source, elsewhere the shell command).
    virtual AdminOutcome run(const std::string& shellCommand,
                             const std::string& appleScriptSource) = 0;
};

// The environment variable that replaces the administrator-rights program for the tests, read
// only by a build made for them (stand_ins.h): the stand-in must not decide, in a build for users,
// what the password the user gives is handed to. Its value names a program that receives the shell
// command as its single argument; its exit status says how it went, as adminOutcome reads it (0:
// done; 126 or 127: not run, the password refused; anything else: the command failed). A value
// containing "/" is run as exactly that file (absolute, or relative to the working folder); a bare
// name is searched on PATH, as a shell would. An empty value counts as unset.
inline constexpr const char* kAdminRunnerVariable = "TAVRIN_ADMIN_RUNNER";

// What to start for one run.
struct AdminCommandLine {
    std::vector<std::string> argv;
    ProgramLookup lookup = ProgramLookup::kExactPath;
};

// The program and arguments that run the command: {runner, shellCommand} when `runnerOverride`
// holds a non-empty value; otherwise on Linux {"/usr/bin/pkexec", "/bin/sh", "-c", shellCommand}
// and on macOS {"/usr/bin/osascript", "-e", appleScriptSource}, both by absolute path so PATH
// cannot substitute them.
AdminCommandLine adminCommandLine(const std::string& shellCommand,
                                  const std::string& appleScriptSource,
                                  const std::optional<std::string>& runnerOverride);

// adminCommandLine with the stand-in the environment names, where the build reads it.
AdminCommandLine machineAdminCommandLine(const std::string& shellCommand,
                                         const std::string& appleScriptSource);

// The runner for this machine: runs machineAdminCommandLine. It reads kAdminRunnerVariable at each
// run, not at creation, so the environment at the moment of the uninstall decides.
std::unique_ptr<AdminRunner> makeAdminRunner();

}  // namespace tavrin::platform
