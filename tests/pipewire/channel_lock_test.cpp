// The lock that lets one daemon own the channels on one PipeWire: its file's name, and two holders
// of one PipeWire's lock in turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pipewire/channel_lock.h"

namespace tavrin::pw {
namespace {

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
    const Case cases[] = {
        {"/run/user/7/pipewire-0", "pipewire.pipewire-0."},
        {"/tmp/a b/pw\n*sock", "pipewire.pw__sock."},
        {"pipewire-0", "pipewire.pipewire-0."},
        {"/tmp/" + std::string(300, 'x'), "pipewire." + std::string(64, 'x') + "."},
    };
    for (const Case& c : cases) {
        const std::string name = lockFileName(c.socket);
        EXPECT_EQ(name.rfind(c.shown, 0), 0U) << name;
        EXPECT_EQ(name.size(), c.shown.size() + 16 + 5) << name;  // the hash, ".lock"
    }
}

class ChannelLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavrin-lock.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        folder_ = base_ + "/tavrin";
    }
    void TearDown() override { std::filesystem::remove_all(base_); }

    std::string base_;
    std::string folder_;
};

TEST_F(ChannelLockTest, OneHolderPerPipeWireUntilItEnds) {
    const std::string socket = base_ + "/pipewire-0";
    std::string error;
    {
        ChannelLock first;
        ASSERT_TRUE(first.take(folder_, socket, error)) << error;
        EXPECT_EQ(std::filesystem::status(folder_).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);

        ChannelLock second;
        EXPECT_FALSE(second.take(folder_, socket, error));
        EXPECT_NE(error.find("another tavrin-driverd (process " + std::to_string(::getpid()) +
                             ") owns the channels on PipeWire at " + socket),
                  std::string::npos)
            << error;

        ChannelLock elsewhere;
        EXPECT_TRUE(elsewhere.take(folder_, base_ + "/pipewire-1", error)) << error;
    }
    ChannelLock after;
    EXPECT_TRUE(after.take(folder_, socket, error)) << error;
}

TEST_F(ChannelLockTest, AFolderLinkedToTheSocketsIsTheSamePipeWire) {
    std::filesystem::create_directory(base_ + "/runtime");
    std::filesystem::create_directory_symlink(base_ + "/runtime", base_ + "/linked");
    std::string error;
    ChannelLock first;
    ASSERT_TRUE(first.take(folder_, base_ + "/runtime/pipewire-0", error)) << error;
    ChannelLock second;
    EXPECT_FALSE(second.take(folder_, base_ + "/linked/pipewire-0", error));
}

}  // namespace
}  // namespace tavrin::pw
