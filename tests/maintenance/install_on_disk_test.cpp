// An install's uninstall on a real disk, in a temporary prefix: the plan the disk gives, and its
// command run for real by /bin/sh as the test's user. Links put where the install's folders and
// files were lead nowhere: not when the plan is made, and not when a link appears after it.
#include "maintenance/install_on_disk.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/run_program.h"

namespace tavrin::maintenance {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kList = "share/tavrin/installed-files";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int runShell(const std::string& command) {
    return platform::runProgram({"/bin/sh", "-c", command}, platform::ProgramLookup::kExactPath);
}

class DiskInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavrin-disk-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        install("first");
    }
    // A fresh install in its own folder, and beside it what a link may lead to: the same names,
    // the user's own files elsewhere.
    void install(const std::string& name) {
        prefix_ = dir_ / name / "pre fix 'q' $(x)";
        outside_ = dir_ / name / "outside";
        for (const auto* folder : {"bin", "share/tavrin", "share/man/man1"}) {
            fs::create_directories(prefix_ / folder);
        }
        for (const auto* file : {"bin/tavrin", "share/man/man1/tavrin.1"}) {
            std::ofstream(prefix_ / file) << file;
        }
        std::ofstream(prefix_ / kList) << "file bin/tavrin\nfile share/man/man1/tavrin.1\n"
                                          "file share/tavrin/installed-files\n"
                                          "folder share/man/man1\nfolder share/man\n"
                                          "folder share/tavrin\n";
        fs::create_directories(outside_ / "man1");
        std::ofstream(outside_ / "man1/tavrin.1") << "the user's";
        std::ofstream(outside_ / "tavrin") << "the user's";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Puts a link to `target` in the place of `inPrefix`.
    void link(const char* inPrefix, const fs::path& target) const {
        fs::remove_all(prefix_ / inPrefix);
        fs::create_symlink(target, prefix_ / inPrefix);
    }
    bool outsideIntact() const {
        return readFile(outside_ / "man1/tavrin.1") == "the user's" &&
               readFile(outside_ / "tavrin") == "the user's";
    }
    UninstallPlan plan() const { return diskInstallPlan(prefix_.string(), kList); }

    fs::path dir_;
    fs::path prefix_;
    fs::path outside_;
};

// The user's own prefix is removed by the user; everything listed goes, nothing else.
TEST_F(DiskInstall, AUsersOwnInstallIsRemovedAsTheUser) {
    const UninstallPlan found = plan();
    ASSERT_EQ(found.origin, Origin::kInstall);
    EXPECT_EQ(found.rights, Rights::kUser);
    EXPECT_EQ(found.files.front(), (prefix_ / "bin/tavrin").string());
    EXPECT_EQ(runShell(found.command), 0);
    EXPECT_TRUE(fs::is_directory(prefix_ / "bin")) << "the list does not name it";
    EXPECT_FALSE(fs::exists(prefix_ / "bin/tavrin"));
    EXPECT_FALSE(fs::exists(prefix_ / "share/man"));
    EXPECT_FALSE(fs::exists(prefix_ / "share/tavrin"));
    EXPECT_TRUE(fs::is_directory(prefix_ / "share"));
}

TEST_F(DiskInstall, ALinkInTheInstallRefusesTheList) {
    struct Case {
        const char* name;
        const char* inPrefix;
        fs::path target;
    };
    const Case cases[] = {
        {"a linked folder", "share/man/man1", outside_ / "man1"},
        {"a linked file", "bin/tavrin", outside_ / "tavrin"},
        {"a link above the files", "share/man", outside_},
    };
    for (const Case& c : cases) {
        install(c.name);
        link(c.inPrefix, c.target);
        const UninstallPlan found = plan();
        EXPECT_EQ(found.origin, Origin::kUnreadableList) << c.name;
        EXPECT_EQ(found.files, std::vector<std::string>{(prefix_ / kList).string()}) << c.name;
        EXPECT_TRUE(found.command.empty()) << c.name;
        EXPECT_TRUE(outsideIntact()) << c.name;
    }
}

// The prefix is where its path leads, or the list is refused: a panel started through a link
// to the prefix finds it by the link's name.
TEST_F(DiskInstall, APrefixReachedThroughALinkRefusesTheList) {
    fs::create_symlink(prefix_, dir_ / "linked prefix");
    const UninstallPlan found = diskInstallPlan((dir_ / "linked prefix").string(), kList);
    EXPECT_EQ(found.origin, Origin::kUnreadableList);
    EXPECT_EQ(plan().origin, Origin::kInstall);
}

// A link put in after the plan was made, before its command runs: the command removes nothing
// through it, says it failed, and removes everything else.
TEST_F(DiskInstall, ALinkPutInAfterTheCheckLeadsNowhere) {
    struct Case {
        const char* name;
        const char* inPrefix;
        fs::path target;
    };
    const Case cases[] = {
        {"a linked folder", "share/man/man1", outside_ / "man1"},
        {"a link above the files", "share/man", outside_},
    };
    for (const Case& c : cases) {
        install(c.name);
        const UninstallPlan found = plan();
        ASSERT_EQ(found.origin, Origin::kInstall) << c.name;
        link(c.inPrefix, c.target);
        EXPECT_EQ(runShell(found.command), 1) << c.name;
        EXPECT_TRUE(outsideIntact()) << c.name;
        EXPECT_TRUE(fs::is_directory(outside_ / "man1")) << c.name;
        EXPECT_FALSE(fs::exists(prefix_ / "bin/tavrin")) << c.name;
        EXPECT_FALSE(fs::exists(prefix_ / kList)) << c.name;
    }
}

// A folder holding an entry that is not the user's needs the administrator. Only root can give
// a folder to someone else.
TEST_F(DiskInstall, AFolderOfSomeoneElseNeedsTheAdministrator) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown((prefix_ / "share/man").c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(plan().rights, Rights::kAdministrator);
    ASSERT_EQ(::chown(prefix_.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((prefix_ / "share/man").c_str(), 0, 0), 0);
    EXPECT_EQ(plan().rights, Rights::kAdministrator);
}

TEST_F(DiskInstall, NoListIsNothingInstalled) {
    fs::remove(prefix_ / kList);
    EXPECT_EQ(plan().origin, Origin::kNotInstalled);
}

// The running panel's install is the one whose list names the panel's own file: a list that lies
// where this build installs it but names other files is some other install's, and nothing of it
// is removed for this panel.
TEST_F(DiskInstall, OnlyAListNamingTheRunningPanelIsItsInstall) {
    std::ofstream(prefix_ / "bin/tavrin-old") << "an older panel beside it";
    struct Case {
        const char* name;
        const char* program;  // in the prefix
        const char* list;
        Origin origin;
    };
    const Case cases[] = {
        {"the list names the panel", "bin/tavrin", "file bin/tavrin\nfolder share/tavrin\n",
         Origin::kInstall},
        {"the list names another program", "bin/tavrin-old",
         "file bin/tavrin\nfolder share/tavrin\n", Origin::kNotInstalled},
        {"the list names only other files", "bin/tavrin",
         "file share/man/man1/tavrin.1\nfolder share/man/man1\n", Origin::kNotInstalled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(prefix_ / kList, std::ios::trunc) << c.list;
        const std::string program = (prefix_ / c.program).string();
        const UninstallPlan found = programInstallPlan(program, "bin", kList);
        EXPECT_EQ(found.origin, c.origin);
        if (c.origin == Origin::kNotInstalled) {
            EXPECT_TRUE(found.files.empty());
            EXPECT_TRUE(found.command.empty());
        }
    }
    EXPECT_TRUE(fs::exists(prefix_ / "bin/tavrin"));
}

}  // namespace
}  // namespace tavrin::maintenance
