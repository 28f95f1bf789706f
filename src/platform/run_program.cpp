#include "platform/run_program.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace tavrin::platform {
namespace {

// posix_spawnattr_t with its destroy guaranteed.
class SpawnAttributes {
  public:
    SpawnAttributes() : valid_(posix_spawnattr_init(&attributes_) == 0) {}
    ~SpawnAttributes() {
        if (valid_) {
            posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    SpawnAttributes(SpawnAttributes&&) = delete;
    SpawnAttributes& operator=(SpawnAttributes&&) = delete;

    // Empty signal mask and default dispositions for the usual ignored signals.
    bool configure() {
        if (!valid_) {
            return false;
        }
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
            sigaddset(&defaults, signal);
        }
        const auto flags = static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
               posix_spawnattr_setflags(&attributes_, flags) == 0;
    }

    [[nodiscard]] const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
    bool valid_ = false;
};

}  // namespace

int runProgram(const std::vector<std::string>& argv, ProgramLookup lookup) {
    if (argv.empty() || argv.front().empty()) {
        return kNotRun;
    }
    SpawnAttributes attributes;
    if (!attributes.configure()) {
        return kNotRun;
    }
    // posix_spawn takes char* const[]; it does not write through them.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    pid_t child = 0;
    const int spawned =
        lookup == ProgramLookup::kSearchPath
            ? posix_spawnp(&child, args[0], nullptr, attributes.get(), args.data(), environ)
            : posix_spawn(&child, args[0], nullptr, attributes.get(), args.data(), environ);
    if (spawned != 0) {
        return kNotRun;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return kNotRun;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kNotRun;
}

}  // namespace tavrin::platform
