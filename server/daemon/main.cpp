#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/state_file.h"
#include "listener.h"
#include "options.h"
#include "pipewire/pipewire_driver.h"
#include "server.h"
#include "sim/simulated_driver.h"
#include "state_keeper.h"

namespace {

int wakeWrite = -1;

extern "C" void onStopSignal(int /*signal*/) {
    const char byte = 1;
    // Nothing to do if the pipe is full: a wake-up is already pending.
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
}

bool installStopSignals(int& wakeRead) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    wakeRead = fds[0];
    wakeWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // A file size limit (ulimit -f) makes a save fail with EFBIG, said and retried like a full
    // disk, instead of ending the driver with its channels.
    struct sigaction keepGoing {};
    keepGoing.sa_handler = SIG_IGN;
    sigemptyset(&keepGoing.sa_mask);
    // A launcher may have left these blocked; the daemon must hear them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    return ::sigprocmask(SIG_UNBLOCK, &stopSignals, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGPIPE, &ignore, nullptr) == 0 &&
           ::sigaction(SIGXFSZ, &keepGoing, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavrin;
    bool help = false;
    std::string error;
    const auto options = daemon::parseOptions({argv + 1, argv + argc}, help, error);
    if (help) {
        std::cout << daemon::kUsage;
        return 0;
    }
    if (!options) {
        std::cerr << "tavrin-driverd: " << error << '\n' << daemon::kUsage;
        return 2;
    }
    core::Log log(STDERR_FILENO);
    // Nothing is touched when the state file's place holds something else.
    if (const std::string problem = core::statePathProblem(options->statePath); !problem.empty()) {
        log.error("--state " + options->statePath + " " + problem);
        return 1;
    }
    int wakeRead = -1;
    if (!installStopSignals(wakeRead)) {
        log.error("cannot set up signal handling");
        return 1;
    }

    // The one place that knows which driver runs: from here on it is a core::Driver.
    const auto simulated = options->simulated ? std::make_unique<sim::SimulatedDriver>() : nullptr;
    const auto pipewire = options->simulated ? nullptr : std::make_unique<pw::PipeWireDriver>(log);
    core::Driver& driver = simulated ? static_cast<core::Driver&>(*simulated) : *pipewire;
    daemon::StateKeeper state(driver, options->statePath, log);
    state.load();
    if (options->demo) {
        simulated->startDemo();
    }
    if (pipewire && !pipewire->start(error)) {
        log.error(error);
        return 1;
    }

    daemon::Listener listener;
    if (!listener.open(options->socket, error)) {
        log.error(error);
        return 1;
    }
    state.clearUnfinishedSaves();
    log.info(std::string(driver.kind()) + " driver serving on " + listener.path() + ", state in " +
             state.path());
    {
        daemon::Server server(driver, state, listener.fd(), log);
        server.run(wakeRead);
    }
    listener.close();
    if (!state.flush()) {
        log.error("stopped without saving the last changes to " + state.path() + ": " +
                  state.problem() + " (tried for " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                     daemon::StateSaver::kStopPatience)
                                     .count()) +
                  " s)");
        return 1;
    }
    log.info("stopped");
    return 0;
}
