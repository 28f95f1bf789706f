// The lock that lets one daemon own the channels on one PipeWire: its file's name, and two holders
// of one PipeWire's lock in turn.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pipewire/channel_lock.h"

namespace tavrin::pw {
namespace {

// File names are checked as plain strings, while the lock itself is taken in a temporary folder
// that ChannelLockTest makes and removes around each test. The test process is the holder and
// every rival is a forked child, which reports what it got through its exit code.
TEST(LockFileName, OneNamePerSocketPath) {
    struct Case {
        const char* what;
        std::string a;
        std::string b;
        bool same;
    };
    const Case cases[] = {
        {"the same socket", "/run/user/7/pipewire-0", "/run/user/7/pipewire-0", true},
        {"another user's folder", "/run/user/7/pipewire-0", "/run/user/8/pipewire-0", false},
        {"another server in the folder", "/run/user/7/pipewire-0", "/run/user/7/pipewire-1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lockFileName(c.a) == lockFileName(c.b), c.same) << c.what;
    }
}

TEST(LockFileName, ShowsTheSocketsNameAsAPlainFileName) {
    struct Case {
        std::string socket;
        std::string shown;
    };
    // The folder is dropped, the line break and the asterisk each become "_", and a 300-character
    // name is cut to 64.
    const Case cases[] = {
        {"/run/user/7/pipewire-0", "pipewire.pipewire-0."},
        {"/tmp/a b/pw\n*sock", "pipewire.pw__sock."},
        {"pipewire-0", "pipewire.pipewire-0."},
        {"/tmp/" + std::string(300, 'x'), "pipewire." + std::string(64, 'x') + "."},
    };
    for (const Case& c : cases) {
        const std::string name = lockFileName(c.socket);
        EXPECT_EQ(name.rfind(c.shown, 0), 0U) << name;
        // For "pipewire-0" that is 20 + 16 + 5 = 41 characters.
        EXPECT_EQ(name.size(), c.shown.size() + 16 + 5) << name;  // the hash, ".lock"
    }
}

class ChannelLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavrin-lock.XXXXXX").string();
        // mkdtemp() writes the final name into `pattern`, which is why the string is reused below.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Links are resolved because the expected refusal names the socket by its real path.
        base_ = std::filesystem::canonical(pattern).string();
        // Not created here: the lock has to do that, with owner-only permissions.
        folder_ = base_ + "/tavrin";
    }
    void TearDown() override { std::filesystem::remove_all(base_); }

    std::string base_;
    std::string folder_;
};

// What another process's take says: 0 refused with `expected` in its error, 1 refused otherwise,
// 2 taken. The lock is a process's, so another process asks.
int otherProcessTakes(const std::string& folder, const std::string& socket,
                      const std::string& expected) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::string error;
        ChannelLock lock;
        const bool taken = lock.take(folder, socket, error);
        // _Exit() ends the child without running the test program's exit handlers or destructors a
        // second time. An empty `expected` is found in any error, so every refusal then gives 0.
        std::_Exit(taken ? 2 : error.find(expected) != std::string::npos ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which matches none of the expected answers.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ChannelLockTest, OneHolderPerPipeWireUntilItEnds) {
    const std::string socket = base_ + "/pipewire-0";
    // The refusal must name this process, as it is the holder.
    const std::string refusal = "another tavrin-driverd (process " + std::to_string(::getpid()) +
                                ") owns the channels on PipeWire at " + socket;
    std::string error;
    {
        ChannelLock held;
        ASSERT_TRUE(held.take(folder_, socket, error)) << error;
        EXPECT_EQ(std::filesystem::status(folder_).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        EXPECT_EQ(otherProcessTakes(folder_, socket, refusal), 0);
        // Another socket in the same lock folder is free, so the lock is per PipeWire, not per
        // folder.
        EXPECT_EQ(otherProcessTakes(folder_, base_ + "/pipewire-1", ""), 2);
        // The same PipeWire through a linked folder.
        std::filesystem::create_directory_symlink(base_, base_ + "/linked");
        EXPECT_EQ(otherProcessTakes(folder_, base_ + "/linked/pipewire-0", refusal), 0);
    }
    // `held` went out of scope above, and that alone must free the channels.
    EXPECT_EQ(otherProcessTakes(folder_, socket, ""), 2);
}

}  // namespace
}  // namespace tavrin::pw
