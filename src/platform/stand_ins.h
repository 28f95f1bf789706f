// The tests' stand-ins for what runs the uninstall as administrator: the administrator runner
// (kAdminRunnerVariable) and the package manager (kPackageManagerVariable), named by the
// environment. Only a build made for the tests reads them (the build option
// TAVRIN_TEST_STAND_INS); in any other the environment never chooses what runs as administrator,
// whatever a program of the user puts there.
#pragma once

#include <optional>
#include <string>

namespace tavrin::platform {

// Whether this build reads the stand-ins.
bool standInsRead();

// The value of the environment variable `name` when this build reads the stand-ins and it is set
// and not empty; nullopt otherwise.
std::optional<std::string> standIn(const char* name);

}  // namespace tavrin::platform
