/*
 * Starts a child process and waits for its exit status, optionally collecting what it prints.
 * runProgram and programOutput share spawn, which sets the child's signal state and builds its
 * argument array, and waitFor, which reaps it. programOutput puts a pipe around these steps, and
 * their order matters: it closes its own write end before reading, and reads to the end before
 * waiting, or one side could block forever on the other.
 */
#include "platform/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    // Neither copied nor moved: two owners would destroy the same attributes twice.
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
        // A signal ignored by the parent stays ignored across exec, unlike one with a handler, so
        // these have to be reset explicitly.
        for (const int signal : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
            sigaddset(&defaults, signal);
        }
        const auto flags = static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // The mask and the default set take effect only once the flags name them.
        return posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
               posix_spawnattr_setflags(&attributes_, flags) == 0;
    }

    [[nodiscard]] const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    // Declared before `valid_` on purpose: members are initialised in this order, so the zeroing
    // happens before init fills the object.
    posix_spawnattr_t attributes_{};
    bool valid_ = false;
};

// posix_spawn_file_actions_t with its destroy guaranteed.
class FileActions {
  public:
    FileActions() : valid_(posix_spawn_file_actions_init(&actions_) == 0) {}
    ~FileActions() {
        if (valid_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    FileActions(FileActions&&) = delete;
    FileActions& operator=(FileActions&&) = delete;

    // Standard output into `outFd`, standard error to /dev/null.
    bool capture(int outFd) {
        return valid_ && posix_spawn_file_actions_adddup2(&actions_, outFd, STDOUT_FILENO) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY,
                                                0) == 0;
    }

    [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    // Has to stay ahead of `valid_`, whose initialiser runs init on this member.
    posix_spawn_file_actions_t actions_{};
    bool valid_ = false;
};

// Starts argv; the child's PID, or -1.
pid_t spawn(const std::vector<std::string>& argv, ProgramLookup lookup,
            const posix_spawn_file_actions_t* actions) {
    if (argv.empty() || argv.front().empty()) {
        return -1;
    }
    SpawnAttributes attributes;
    if (!attributes.configure()) {
        return -1;
    }
    // posix_spawn takes char* const[]; it does not write through them.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    // The argument array must end in a null pointer, which is what the extra reserved slot is for.
    // The other pointers refer to the strings of `argv`, which outlive the call.
    args.push_back(nullptr);

    pid_t child = 0;
    const int spawned =
        lookup == ProgramLookup::kSearchPath
            ? posix_spawnp(&child, args[0], actions, attributes.get(), args.data(), environ)
            : posix_spawn(&child, args[0], actions, attributes.get(), args.data(), environ);
    return spawned == 0 ? child : -1;
}

int waitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // EINTR means a signal handler interrupted the wait and the child is still to be reaped,
        // so the call is repeated.
        if (errno != EINTR) {
            return kNotRun;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kNotRun;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv, ProgramLookup lookup) {
    const pid_t child = spawn(argv, lookup, nullptr);
    return child < 0 ? kNotRun : waitFor(child);
}

ProgramOutput programOutput(const std::vector<std::string>& argv, ProgramLookup lookup,
                            std::size_t limit) {
    ProgramOutput result;
    int fds[2];
    // Close-on-exec keeps both ends out of the started program; the copy dup2 makes as its
    // standard output does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    FileActions actions;
    const pid_t child = actions.capture(fds[1]) ? spawn(argv, lookup, actions.get()) : -1;
    // While this process holds a write end open, read would never report the end of the output.
    close(fds[1]);
    if (child >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                // The inner min keeps the subtraction from wrapping. With a limit of 10 and 8
                // bytes kept, a read of 5 appends 2, and later reads append nothing but still
                // drain the pipe.
                const auto room = limit - std::min(limit, result.out.size());
                result.out.append(buffer, std::min(room, static_cast<std::size_t>(n)));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    }
    close(fds[0]);
    if (child >= 0) {
        // Also reached after a read error, so a started child is not left as a zombie.
        result.status = waitFor(child);
    }
    return result;
}

}  // namespace tavrin::platform
