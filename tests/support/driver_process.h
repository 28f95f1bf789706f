// A real tavrin-driverd (the simulated driver) for one test: started on a private socket and state
// file in a fresh temporary folder, ready (answering) when the constructor returns, stopped with
// SIGTERM and its folder removed when the object goes away. No GoogleTest or Qt in here, so every
// kind of test can use it; check ready() before relying on it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin::testing {

class DriverProcess {
  public:
    // extraArgs go to the daemon after --socket and --state, e.g. {"--demo"}.
    explicit DriverProcess(std::vector<std::string> extraArgs = {});
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;
    DriverProcess(DriverProcess&&) = delete;
    DriverProcess& operator=(DriverProcess&&) = delete;

    // True when the daemon is running and answered.
    bool ready() const { return pid_ > 0 && ready_; }
    pid_t pid() const { return pid_; }

    const std::string& directory() const { return dir_; }
    const std::string& socketPath() const { return socket_; }
    const std::string& statePath() const { return state_; }
    // Everything the daemon wrote to stdout and stderr, over all its runs.
    std::string log() const;

    // tavrin-driverctl in-process, on this daemon's socket. Returns its exit code; stdout and
    // stderr go to `out` / `err` when given.
    int ctl(const std::vector<std::string>& args, std::string* out = nullptr,
            std::string* err = nullptr) const;
    // `tavrin-driverctl state`; null when it failed.
    nlohmann::json state() const;
    // `tavrin-driverctl writes`, one object per set: {"seq", "object", "selector", "value",
    // "status"}; values in plain JSON, or in the typed form ({"f32": 1.5}) when `typed`.
    std::vector<nlohmann::json> writes(bool typed = false) const;

    // SIGTERM and wait: the daemon removes its socket and flushes its state. True on a clean exit.
    bool stop();
    // SIGKILL and reap: the socket file stays behind, as after a crash.
    void kill9();
    // Starts it again with the same socket, state file and arguments (stopping it first if it
    // runs); true when it answers.
    bool restart();

  private:
    bool start();
    bool waitUntilAnswering();

    std::vector<std::string> extraArgs_;
    std::string dir_;
    std::string socket_;
    std::string state_;
    std::string log_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace tavrin::testing
