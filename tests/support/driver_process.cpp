/*
 * Runs the daemon as a child process and talks to it over a socket in a private temporary folder.
 * The constructor fixes the paths, then start() spawns the process and polls with pings until it
 * answers, exits or runs out of time. A positive pid_ means there is a child still to be reaped,
 * and stop() and kill9() set it back to -1 once that is done. The folder lasts until the
 * destructor, so a restart finds the same state file and log.
 */
#include "driver_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "contract/socket_client.h"
#include "ctl.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): for posix_spawn

namespace tavrin::testing {
namespace {

using Clock = std::chrono::steady_clock;
// Generous: a sanitizer build of the daemon takes a while to start on a busy machine.
constexpr std::chrono::seconds kStartLimit{30};
constexpr std::chrono::seconds kStopLimit{30};
constexpr std::chrono::milliseconds kPollStep{5};

std::string makeTempDir() {
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        base = "/tmp";
    }
    std::string pattern = (base / "tavrin-test.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern holds the real path
    // afterwards. An empty result tells the constructor that there is no folder.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

// Reaps `pid` if it has ended; true then.
bool reaped(pid_t pid, int* status = nullptr) {
    int s = 0;
    const pid_t r = ::waitpid(pid, &s, WNOHANG);
    if (r == pid && status != nullptr) {
        *status = s;
    }
    // ECHILD means there is no such child left to wait for, so it counts as ended; otherwise the
    // polling loops would run on to their deadline.
    return r == pid || (r < 0 && errno == ECHILD);
}

}  // namespace

DriverProcess::DriverProcess(std::vector<std::string> extraArgs)
    : extraArgs_(std::move(extraArgs)), dir_(makeTempDir()) {
    if (dir_.empty()) {
        return;
    }
    socket_ = dir_ + "/hal.sock";
    state_ = dir_ + "/state/driver.json";
    log_ = dir_ + "/driverd.log";
    // Comes last because start() needs all three paths.
    ready_ = start();
}

DriverProcess::~DriverProcess() {
    // The daemon must be gone before its folder is removed, since it still writes its state while
    // stopping.
    stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::string DriverProcess::log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool DriverProcess::start() {
    std::vector<std::string> args = {TAVRIN_DRIVERD_PATH, "--simulated", "--socket", socket_,
                                     "--state",           state_};
    args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn. The extra slot is for the closing null pointer.
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Append without truncating keeps the output of earlier runs when restart() opens the log
    // again.
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // File actions run in the order they were added, so descriptor 1 is already the log when 2 is
    // made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Whatever the test process blocks or ignores, the daemon starts with default signals, so
    // that SIGTERM stops it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGTERM, SIGINT, SIGPIPE, SIGCHLD}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags the spawn would ignore both signal sets.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself; 0 means that the child was created.
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    pid_ = pid;
    // On a timeout pid_ stays set while ready() is false, so stop() or the destructor can still
    // end the process.
    return waitUntilAnswering();
}

bool DriverProcess::waitUntilAnswering() {
    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        // Checked before each ping, so a daemon that exits early ends the wait at once instead of
        // after kStartLimit.
        if (reaped(pid_)) {
            pid_ = -1;  // it gave up, e.g. another server on the socket; see log()
            return false;
        }
        hal::SocketClient client(socket_, std::chrono::milliseconds(1000));
        nlohmann::json result;
        if (client.control({{"cmd", "ping"}}, result, std::chrono::milliseconds(1000)) == 0) {
            return true;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return false;
}

bool DriverProcess::stop() {
    ready_ = false;
    // Also keeps -1 away from kill(), where it would signal every process the test may signal.
    if (pid_ <= 0) {
        return false;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + kStopLimit;
    while (!reaped(pid_, &status)) {
        // Past the limit the daemon is killed and reaped with a blocking wait, and the result is
        // false because that is no clean exit.
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    pid_ = -1;
    // A daemon ended by a signal fails the first test, one with a non-zero exit code the second.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void DriverProcess::kill9() {
    ready_ = false;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool DriverProcess::restart() {
    if (pid_ > 0) {
        stop();
    }
    // Without a folder there are no paths to start on, so start() is skipped and the result is
    // false.
    ready_ = !dir_.empty() && start();
    return ready_;
}

int DriverProcess::ctl(const std::vector<std::string>& args, std::string* out,
                       std::string* err) const {
    std::ostringstream o;
    std::ostringstream e;
    // Runs inside the test process with its output caught in the two streams; the texts are handed
    // over whatever the exit code is.
    const int rc = tavrin::ctl::run(args, o, e, socket_);
    if (out != nullptr) {
        *out = o.str();
    }
    if (err != nullptr) {
        *err = e.str();
    }
    return rc;
}

nlohmann::json DriverProcess::state() const {
    std::string out;
    if (ctl({"state"}, &out) != 0) {
        return nullptr;
    }
    // With exceptions turned off, text that doesn't parse gives a discarded value, which is
    // returned as null like a failed command.
    auto parsed = nlohmann::json::parse(out, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

std::vector<nlohmann::json> DriverProcess::writes(bool typed) const {
    std::string out;
    std::vector<nlohmann::json> records;
    if (ctl(typed ? std::vector<std::string>{"--typed", "writes"}
                  : std::vector<std::string>{"writes"},
            &out) != 0) {
        // A failed command gives an empty list, just as no writes would; call ctl() to tell them
        // apart.
        return records;
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        // Lines that aren't valid JSON are skipped, so the list can be shorter than the output.
        if (!parsed.is_discarded()) {
            records.push_back(std::move(parsed));
        }
    }
    return records;
}

}  // namespace tavrin::testing
