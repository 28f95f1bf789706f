// The platform as built for users, where the environment names no stand-in: with both variables
// set, the package manager is dpkg and the runner pkexec, by their absolute paths. Nothing runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/admin_runner.h"
#include "platform/package_manager.h"
#include "platform/stand_ins.h"
#include "scoped_env.h"

namespace tavrin::platform {
namespace {

TEST(StandInsIgnored, TheEnvironmentNamesNothingThatRunsAsAdministrator) {
    const testing::ScopedEnv runner(kAdminRunnerVariable, "/tmp/stand-in/admin-runner");
    const testing::ScopedEnv manager(kPackageManagerVariable, "/tmp/stand-in/dpkg");
    EXPECT_FALSE(standInsRead());
    EXPECT_EQ(standIn(kAdminRunnerVariable), std::nullopt);
    EXPECT_EQ(packageManager(), "/usr/bin/dpkg");
#if defined(__linux__)
    const auto line = machineAdminCommandLine("true", "");
    EXPECT_EQ(line.argv, (std::vector<std::string>{"/usr/bin/pkexec", "/bin/sh", "-c", "true"}));
    EXPECT_EQ(line.lookup, ProgramLookup::kExactPath);
#endif
}

}  // namespace
}  // namespace tavrin::platform
