// The Linux removal commands, checked against their written text and then run for real by
// /bin/sh, as the user, inside a temporary folder: the package's command against a stand-in
// package manager that records what it is asked, the install's command against files and folders
// whose names hold quotes, spaces, line breaks and shell syntax.
#include "maintenance/linux_removal.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "maintenance/uninstall_plan.h"
#include "platform/run_program.h"

namespace tavrin::maintenance {
namespace {

namespace fs = std::filesystem;

int runShell(const std::string& command) {
    return platform::runProgram({"/bin/sh", "-c", command}, platform::ProgramLookup::kExactPath);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LinuxRemoval : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavrin-removal-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    // A package manager that records its arguments (NUL-terminated) and exits with `status`.
    fs::path packageManager(const std::string& name, int status) const {
        const fs::path path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\n"
                               "printf '%s\\0' \"$@\" > \"" +
                                   (dir_ / "asked").string() + "\"\nexit " +
                                   std::to_string(status) + "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    std::string asked() const { return readFile(dir_ / "asked"); }

    fs::path dir_;
};

TEST_F(LinuxRemoval, PackageCommandIsTheWrittenText) {
    EXPECT_EQ(packageRemovalCommand("/usr/bin/dpkg"), "'/usr/bin/dpkg' --remove tavrin || exit 1");
    EXPECT_EQ(packageRemovalCommand("/opt/it's here/dpkg"),
              R"('/opt/it'\''s here/dpkg' --remove tavrin || exit 1)");
}

// Whatever the package manager's path holds, it receives exactly "--remove tavrin"; its refusal
// is the command's failure, and one that cannot run is too, never the 127 of a refused password.
TEST_F(LinuxRemoval, PackageManagerIsAskedToRemoveTavrinAndItsRefusalIsAFailure) {
    struct Case {
        const char* name;
        int status;
        int commandStatus;
    };
    for (const Case& c : {Case{"dpkg", 0, 0}, Case{"it's \"a\" $(dpkg)\nx", 2, 1},
                          Case{"refuses with 127", 127, 1}, Case{"refuses with 126", 126, 1}}) {
        fs::remove(dir_ / "asked");
        const fs::path manager = packageManager(c.name, c.status);
        EXPECT_EQ(runShell(packageRemovalCommand(manager.string())), c.commandStatus) << c.name;
        EXPECT_EQ(asked(), std::string("--remove\0tavrin\0", 16)) << c.name;
    }
    EXPECT_EQ(runShell(packageRemovalCommand((dir_ / "missing").string())), 1);
}

TEST_F(LinuxRemoval, InstallCommandIsTheWrittenText) {
    EXPECT_EQ(manifestRemovalCommand({"/usr/local/bin/tavrin", "/p/it's"}, {"/p/share/tavrin"}),
              "r=0; cd -P -- '/usr/local/bin' && [ \"$PWD\" = '/usr/local/bin' ] && /bin/rm -f -- "
              "'tavrin' || r=1; cd -P -- '/p' && [ \"$PWD\" = '/p' ] && /bin/rm -f -- 'it'\\''s' "
              "|| r=1; cd -P -- '/p/share' && [ \"$PWD\" = '/p/share' ] && /bin/rmdir "
              "--ignore-fail-on-non-empty -- 'tavrin' || r=1; exit $r");
    EXPECT_EQ(manifestRemovalCommand({"/a"}, {}),
              "r=0; cd -P -- '/' && [ \"$PWD\" = '/' ] && /bin/rm -f -- 'a' || r=1; exit $r");
    // Only absolute paths name a folder to go to; anything else is a failed step.
    EXPECT_EQ(manifestRemovalCommand({"a", "/b/"}, {"c"}), "r=0; r=1; r=1; r=1; exit $r");
}

// Run for real: exactly the listed files go, a link goes and not what it points to, the folders
// the install made go when empty and stay (without failing) when the user put something there,
// and nothing else in the prefix is touched.
TEST_F(LinuxRemoval, InstallCommandRemovesExactlyTheListedFilesAndEmptyFolders) {
    const fs::path prefix = dir_ / "pre fix 'q' \"d\" $(x) `y`\nline";
    const std::vector<std::string> names = {
        "bin/tavrin",          "bin/it's",    "share/t a/\"quoted\" name",
        "share/t a/new\nline", "share/t a/*", "share/kept/link"};
    for (const auto* folder : {"bin", "share/t a", "share/kept"}) {
        fs::create_directories(prefix / folder);
    }
    std::vector<std::string> files;
    for (const auto& name : names) {
        if (name.ends_with("link")) {
            fs::create_symlink(prefix / "bin/unlisted", prefix / name);
        } else {
            std::ofstream(prefix / name) << name;
        }
        files.push_back((prefix / name).string());
    }
    std::ofstream(prefix / "bin/unlisted") << "the user's";
    std::ofstream(prefix / "share/kept/mine") << "the user's";
    const std::vector<std::string> folders = {(prefix / "share/t a").string(),
                                              (prefix / "share/kept").string()};

    ASSERT_EQ(runShell(manifestRemovalCommand(files, folders)), 0);
    for (const auto& file : files) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
    }
    EXPECT_FALSE(fs::exists(prefix / "share/t a"));
    EXPECT_TRUE(fs::is_directory(prefix / "share/kept"));
    EXPECT_EQ(readFile(prefix / "share/kept/mine"), "the user's");
    EXPECT_EQ(readFile(prefix / "bin/unlisted"), "the user's");
}

// A step that fails fails the command, and every other step is still tried.
TEST_F(LinuxRemoval, InstallCommandTriesEveryStepAndReportsAFailure) {
    fs::create_directories(dir_ / "locked");
    fs::create_directories(dir_ / "made");
    fs::create_directories(dir_ / "a folder where a file was");
    std::ofstream(dir_ / "locked/file") << "x";
    std::ofstream(dir_ / "free") << "x";
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string command = manifestRemovalCommand(
        {(dir_ / "locked/file").string(), (dir_ / "a folder where a file was").string(),
         (dir_ / "free").string()},
        {(dir_ / "made").string()});
    const bool root = geteuid() == 0;  // root may remove from a read-only folder
    EXPECT_EQ(runShell(command), 1);
    EXPECT_EQ(fs::exists(dir_ / "locked/file"), !root);
    EXPECT_TRUE(fs::is_directory(dir_ / "a folder where a file was")) << "rm never takes a folder";
    EXPECT_FALSE(fs::exists(dir_ / "free"));
    EXPECT_FALSE(fs::exists(dir_ / "made"));
}

// From a build tree there is nothing to remove and nothing to run.
TEST(UninstallPlan, NothingInstalledRunsNothing) {
    const UninstallPlan plan = notInstalledPlan();
    EXPECT_EQ(plan.origin, Origin::kNotInstalled);
    EXPECT_TRUE(plan.command.empty());
    EXPECT_TRUE(plan.files.empty());
    EXPECT_FALSE(plan.stopsDriver);
}

TEST(UninstallPlan, EachLinuxPlanStopsTheDriverAndTheMacPlanIsTheWrittenOne) {
    const UninstallPlan package = packagePlan("/usr/bin/tavrin", "/usr/bin/dpkg");
    EXPECT_EQ(package.origin, Origin::kPackage);
    EXPECT_EQ(package.command, "'/usr/bin/dpkg' --remove tavrin || exit 1");
    EXPECT_EQ(package.program, "/usr/bin/tavrin");
    EXPECT_TRUE(package.stopsDriver);
    EXPECT_EQ(package.rights, Rights::kAdministrator);

    const UninstallPlan install = installPlan(
        "/home/ana/my apps/", {{"bin/tavrin", "share/tavrin/installed-files"}, {"share/tavrin"}},
        Rights::kUser);
    EXPECT_EQ(install.origin, Origin::kInstall);
    EXPECT_EQ(install.files,
              (std::vector<std::string>{"/home/ana/my apps/bin/tavrin",
                                        "/home/ana/my apps/share/tavrin/installed-files"}));
    EXPECT_EQ(install.folders, std::vector<std::string>{"/home/ana/my apps/share/tavrin"});
    EXPECT_EQ(install.command, manifestRemovalCommand(install.files, install.folders));
    EXPECT_TRUE(install.stopsDriver);
    EXPECT_EQ(install.rights, Rights::kUser);
    EXPECT_EQ(installPlan("/", {{"bin/tavrin"}, {}}, Rights::kAdministrator).rights,
              Rights::kAdministrator);

    const UninstallPlan bundle = bundlePlan("/Users/ana", "/Applications/Tavrin.app");
    EXPECT_EQ(bundle.origin, Origin::kBundle);
    EXPECT_TRUE(bundle.command.starts_with("/bin/rm -rf '/Library/Audio/Plug-Ins/HAL/"));
    EXPECT_TRUE(bundle.command.ends_with("/usr/bin/killall coreaudiod; true"));
    EXPECT_FALSE(bundle.stopsDriver);
    EXPECT_EQ(bundle.rights, Rights::kAdministrator);
}

}  // namespace
}  // namespace tavrin::maintenance
