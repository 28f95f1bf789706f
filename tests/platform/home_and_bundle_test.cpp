/*
 * Checks where the platform layer places the user's home and the running application. The home
 * tests vary HOME and take the password database as the yardstick for the fallback. The path tests
 * compare bundlePath() with the kernel's own link, feed applicationPath() fixed link texts, and
 * last run a separate probe whose file changes under it. That probe and the test take turns
 * through files in one temporary folder: the test waits for "ready", changes the program's file,
 * writes "go", and reads "path" after the probe has ended.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/bundle_path.h"
#include "platform/home_directory.h"
#include "platform/run_program.h"
#include "scoped_env.h"

namespace tavrin::platform {
namespace {

// An empty result means no entry or no directory in it; the caller asserts on that before
// comparing. The text is copied out at once, as getpwuid() may reuse its storage.
std::string passwordDatabaseHome() {
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

TEST(HomeDirectory, AbsoluteHomeIsTakenAsItIs) {
    // The result is compared byte for byte, so the blanks, the apostrophe and the trailing slash
    // of "/home/ana/" must survive.
    for (const char* home : {"/Users/Ana María O'Neil", "/", "/home/ana/"}) {
        const testing::ScopedEnv env("HOME", home);
        EXPECT_EQ(homeDirectory(), home);
    }
}

TEST(HomeDirectory, MissingEmptyOrRelativeHomeFallsBackToPasswordDatabase) {
    const std::string fromDatabase = passwordDatabaseHome();
    ASSERT_FALSE(fromDatabase.empty()) << "this machine's user has no home directory entry";
    // "~" counts as relative: only a shell would expand it, and it does not start with a slash.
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
    // stat() follows the link, so device and inode prove it is the same file, however its path is
    // spelled.
    ASSERT_EQ(stat("/proc/self/exe", &running), 0);
    EXPECT_TRUE(S_ISREG(fromPath.st_mode));
    EXPECT_EQ(fromPath.st_dev, running.st_dev);
    EXPECT_EQ(fromPath.st_ino, running.st_ino);
}

// The kernel's " (deleted)" mark goes only when the running file is in fact gone.
TEST(ApplicationPath, TheRemovedMarkIsDroppedOnlyFromARemovedFile) {
    struct Case {
        const char* link;
        bool removed;
        const char* path;
    };
    for (const Case& c : {
             Case{"/opt/Tavrin/tavrin (deleted)", true, "/opt/Tavrin/tavrin"},
             Case{"/opt/Tavrin/tavrin", true, "/opt/Tavrin/tavrin"},
             Case{"/opt/Tavrin/tavrin (deleted)", false, "/opt/Tavrin/tavrin (deleted)"},
             Case{"/opt/Tavrin/tavrin (deleted) (deleted)", true, "/opt/Tavrin/tavrin (deleted)"},
             Case{"/opt/Tavrin/tavrin(deleted)", true, "/opt/Tavrin/tavrin(deleted)"},
             Case{"/opt/Tavrin/tavrin", false, "/opt/Tavrin/tavrin"},
         }) {
        EXPECT_EQ(applicationPath(c.link, c.removed), c.path) << c.link << ", " << c.removed;
    }
}

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of the probe runs from a folder of its own; while it runs its file is replaced (as an
// update does) or removed, and the path it reports is still where it was started from.
TEST(BundlePath, NamesTheApplicationAfterItsFileWasReplacedOrRemoved) {
    for (const bool replaced : {true, false}) {
        // mkdtemp() writes the folder's real name over the X's, so it needs this writable string.
        std::string pattern = (fs::temp_directory_path() / "tavrin-bundle-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const fs::path folder = pattern;
        const fs::path app = folder / "Tavrin app" / "tavrin";
        fs::create_directory(app.parent_path());
        fs::copy_file(TAVRIN_BUNDLE_PATH_PROBE, app);

        // Written by the thread and read only after join(), which is why it needs no lock.
        int status = kNotRun;
        std::thread running([&] {
            status = runProgram({app.string(), folder.string()}, ProgramLookup::kExactPath);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(folder / "ready") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (replaced) {
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the rename. Renaming swaps the directory entry and leaves the running program
            // on its old inode; Linux refuses to open a running executable for writing.
            std::ofstream(folder / "update") << "the next version";
            fs::rename(folder / "update", app);
        } else {
            fs::remove(app);
        }
        std::ofstream(folder / "go") << "go";
        running.join();

        EXPECT_EQ(status, 0);
        EXPECT_EQ(readFile(folder / "path"), app.string()) << (replaced ? "replaced" : "removed");
        fs::remove_all(folder);
    }
}

}  // namespace
}  // namespace tavrin::platform
