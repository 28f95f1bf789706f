#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/bundle_path.h"
#include "platform/home_directory.h"
#include "scoped_env.h"

namespace tavrin::platform {
namespace {

std::string passwordDatabaseHome() {
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

TEST(HomeDirectory, AbsoluteHomeIsTakenAsItIs) {
    for (const char* home : {"/Users/Ana María O'Neil", "/", "/home/ana/"}) {
        const testing::ScopedEnv env("HOME", home);
        EXPECT_EQ(homeDirectory(), home);
    }
}

TEST(HomeDirectory, MissingEmptyOrRelativeHomeFallsBackToPasswordDatabase) {
    const std::string fromDatabase = passwordDatabaseHome();
    ASSERT_FALSE(fromDatabase.empty()) << "this machine's user has no home directory entry";
    for (const std::optional<std::string>& home :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"relative/home"}, std::optional<std::string>{"~"}}) {
        const testing::ScopedEnv env("HOME", home);
        EXPECT_EQ(homeDirectory(), fromDatabase) << home.value_or("(unset)");
    }
}

// The bundle path is this very executable, so a removal of it can reach nothing else.
TEST(BundlePath, IsTheRunningExecutable) {
    const std::string path = bundlePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(path.ends_with("/tavrin_platform_test")) << path;

    struct stat fromPath {};
    struct stat running {};
    ASSERT_EQ(stat(path.c_str(), &fromPath), 0);
    ASSERT_EQ(stat("/proc/self/exe", &running), 0);
    EXPECT_TRUE(S_ISREG(fromPath.st_mode));
    EXPECT_EQ(fromPath.st_dev, running.st_dev);
    EXPECT_EQ(fromPath.st_ino, running.st_ino);
}

}  // namespace
}  // namespace tavrin::platform
