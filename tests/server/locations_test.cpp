// Where the socket and the state file live, and how private the socket's folder is made.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "contract/socket_path.h"
#include "options.h"

namespace tavrin::testing {
namespace {

// Sets (or, with nullopt, unsets) environment variables for one scope.
class ScopedEnv {
  public:
    // Each old value is noted before the new one is applied, and "not set" is kept apart from "set
    // to nothing" so that the destructor can bring back either. Map keys are unique, so no
    // variable is saved a second time with its temporary value.
    explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // The text is copied at once because the pointer from `getenv` may no longer hold once
            // `setenv` changes the variable.
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            apply(name, value);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            apply(name, value);
        }
    }
    // A copy or a move would leave two objects restoring the same variables, the second at a time
    // when others may have set them again.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ScopedEnv(ScopedEnv&&) = delete;
    ScopedEnv& operator=(ScopedEnv&&) = delete;

  private:
    // An empty string sets the variable to nothing, while nullopt removes it; the path rules below
    // are tested with both.
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// One setting of the two variables and the location it must lead to. nullopt means unset and ""
// set but empty, and both have to fall through to the next rule.
struct PathCase {
    std::optional<std::string> socketEnv;
    std::optional<std::string> runtimeDir;
    std::string path;
    bool privateFolder;
};

TEST(SocketPathRule, EnvironmentThenRuntimeDirThenTemp) {
    // The fallback folder carries the effective user id, so that users who share a temporary
    // folder get separate ones: for id 1000 it is /var/tmp/tavrin-1000.
    const std::string uid = std::to_string(::geteuid());
    const std::vector<PathCase> cases = {
        {"/x/hal.sock", "/run/user/7", "/x/hal.sock", false},
        {"", "/run/user/7", "/run/user/7/tavrin/hal.sock", true},
        {std::nullopt, "/run/user/7", "/run/user/7/tavrin/hal.sock", true},
        {std::nullopt, "", "/var/tmp/tavrin-" + uid + "/hal.sock", true},
        // A relative runtime folder is invalid and ignored.
        {std::nullopt, "run/user/7", "/var/tmp/tavrin-" + uid + "/hal.sock", true},
        {std::nullopt, std::nullopt, "/var/tmp/tavrin-" + uid + "/hal.sock", true},
    };
    for (const PathCase& c : cases) {
        // TMPDIR is fixed as well, since the last fallback depends on it and the machine's own
        // setting would change the expected path. The old values return at the end of each round.
        ScopedEnv env({{"TAVRIN_HAL_SOCKET", c.socketEnv},
                       {"XDG_RUNTIME_DIR", c.runtimeDir},
                       {"TMPDIR", "/var/tmp"}});
        const hal::SocketLocation location = hal::defaultSocketLocation();
        EXPECT_EQ(location.path, c.path);
        // Only a path given by TAVRIN_HAL_SOCKET is not private. The flag later decides whether
        // `prepareSocketFolder` may tighten the folder's mode.
        EXPECT_EQ(location.privateFolder, c.privateFolder) << c.path;
    }
}

TEST(StatePathRule, StateHomeThenHome) {
    {
        ScopedEnv env({{"XDG_STATE_HOME", "/st"}, {"HOME", "/home/u"}});
        EXPECT_EQ(daemon::defaultStatePath(), "/st/tavrin/driver.json");
    }
    {
        // A relative XDG_STATE_HOME is invalid and ignored.
        ScopedEnv env({{"XDG_STATE_HOME", "rel"}, {"HOME", "/home/u"}});
        EXPECT_EQ(daemon::defaultStatePath(), "/home/u/.local/state/tavrin/driver.json");
    }
    {
        ScopedEnv env({{"XDG_STATE_HOME", std::nullopt}, {"HOME", "/home/u"}});
        EXPECT_EQ(daemon::defaultStatePath(), "/home/u/.local/state/tavrin/driver.json");
    }
}

TEST(DaemonOptions, ParseAndRefuse) {
    bool help = false;
    std::string error;
    const auto options = daemon::parseOptions(
        {"--socket", "/s/hal.sock", "--state", "/s/d.json", "--demo"}, help, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->socket.path, "/s/hal.sock");
    // A socket named on the command line counts like one named in the environment: its folder is
    // the user's own choice and is not marked private.
    EXPECT_FALSE(options->socket.privateFolder);
    EXPECT_EQ(options->statePath, "/s/d.json");
    EXPECT_TRUE(options->demo);
    // In order: an option without its value, a value that is empty, an unknown option, and a word
    // that is no option at all.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--socket"}, {"--state", ""}, {"--verbose"}, {"demo"}}) {
        EXPECT_FALSE(daemon::parseOptions(bad, help, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
    // Asking for help is no error: options still come back, and the caller has to look at `help`
    // to tell the two apart.
    EXPECT_TRUE(daemon::parseOptions({"--help"}, help, error));
    EXPECT_TRUE(help);
}

// Each test works in a new folder of its own under /tmp, which is removed with everything in it
// afterwards.
class SocketFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        base_ = "/tmp/tavrin-folder.XXXXXX";
        // `mkdtemp` writes the generated name over the six X characters in place, which is why it
        // gets the string's own buffer and why `base_` is filled in again for each test.
        ASSERT_NE(::mkdtemp(base_.data()), nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(base_); }

    static unsigned modeOf(const std::string& path) {
        struct stat info {};
        // The mask drops the file type, so a folder's 040755 reads as 0755. A path that cannot be
        // examined gives 0, which none of the expected modes equals.
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777U) : 0U;
    }

    std::string base_;
};

TEST_F(SocketFolder, PrivateFoldersAreMadeOrTightenedTo0700) {
    std::string error;
    const std::string fresh = base_ + "/a/b/tavrin";
    // Neither `a` nor `b` exists yet, so the missing parents have to be made on the way; the mode
    // is checked on the last folder.
    ASSERT_TRUE(hal::prepareSocketFolder({fresh + "/hal.sock", true}, error)) << error;
    EXPECT_EQ(modeOf(fresh), 0700U);

    const std::string loose = base_ + "/loose";
    ASSERT_EQ(::mkdir(loose.c_str(), 0755), 0);
    ASSERT_TRUE(hal::prepareSocketFolder({loose + "/hal.sock", true}, error)) << error;
    EXPECT_EQ(modeOf(loose), 0700U);
}

TEST_F(SocketFolder, AFolderTheUserNamedIsCreatedButNotChanged) {
    std::string error;
    const std::string shared = base_ + "/shared";
    // `mkdir` takes the umask off the mode, so the 0755 expected below needs a umask such as 022
    // that leaves these bits alone.
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_TRUE(hal::prepareSocketFolder({shared + "/hal.sock", false}, error)) << error;
    EXPECT_EQ(modeOf(shared), 0755U);
    const std::string missing = base_ + "/new/dir";
    ASSERT_TRUE(hal::prepareSocketFolder({missing + "/hal.sock", false}, error)) << error;
    // A folder that had to be made starts out at 0700 even though the location is not marked
    // private; only one that was already there keeps its mode.
    EXPECT_EQ(modeOf(missing), 0700U);
    const std::string file = base_ + "/file";
    ASSERT_TRUE(std::ofstream(file).good());
    // Here a plain file stands where the folder should be, so the call has to fail.
    EXPECT_FALSE(hal::prepareSocketFolder({file + "/hal.sock", false}, error));
}

TEST_F(SocketFolder, APrivateFolderOfAnotherUserIsRefused) {
    const passwd* nobody = ::getpwnam("nobody");
    // Giving a folder to another user takes root, so the test is skipped without it, or where the
    // system has no user nobody.
    if (::geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root to make a folder of another user";
    }
    const std::string theirs = base_ + "/tavrin-theirs";
    // The mode is already 0700, so the owner is the only thing left that can cause the refusal.
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    std::string error;
    EXPECT_FALSE(hal::prepareSocketFolder({theirs + "/hal.sock", true}, error));
    EXPECT_NE(error.find("not a folder of this user"), std::string::npos) << error;
}

}  // namespace
}  // namespace tavrin::testing
