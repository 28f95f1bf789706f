// Where the PipeWire driver says it looked for the server when none answers.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pipewire/remote.h"

namespace tavrin::pw {
namespace {

// Checks the socket path remoteSocket derives from environment variables, which each row supplies
// through a lookup function so that the real environment plays no part.
struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::string socket;
};

TEST(RemoteSocket, FollowsTheClientLibrarysRules) {
    // An absolute remote is used as it stands and the folder is ignored; otherwise the name is
    // joined to the folder.
    const Case cases[] = {
        {"the default", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, "/run/user/7/pipewire-0"},
        {"a remote by name",
         {{"PIPEWIRE_REMOTE", "pipewire-1"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
         "/run/user/7/pipewire-1"},
        {"a remote by path",
         {{"PIPEWIRE_REMOTE", "/tmp/pw"}, {"XDG_RUNTIME_DIR", "/r"}},
         "/tmp/pw"},
        {"PipeWire's own folder first",
         {{"PIPEWIRE_RUNTIME_DIR", "/pw"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
         "/pw/pipewire-0"},
        {"an empty remote is none",
         {{"PIPEWIRE_REMOTE", ""}, {"XDG_RUNTIME_DIR", "/r"}},
         "/r/pipewire-0"},
        {"no folder at all", {}, "pipewire-0"},
    };
    for (const Case& c : cases) {
        // An unset variable gives a null pointer and one set to nothing gives an empty string, so
        // both forms reach remoteSocket. The pointer stays valid because c.env outlives the call.
        const auto lookup = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(remoteSocket(lookup), c.socket) << c.what;
    }
}

}  // namespace
}  // namespace tavrin::pw
