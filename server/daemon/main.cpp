#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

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
    // A launcher may have left these blocked; the daemon must hear them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    return ::sigprocmask(SIG_UNBLOCK, &stopSignals, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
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
    // Nothing is touched when the state file's place holds something else.
    if (const std::string problem = core::statePathProblem(options->statePath); !problem.empty()) {
        std::cerr << "tavrin-driverd: --state " << options->statePath << " " << problem << '\n';
        return 1;
    }
    int wakeRead = -1;
    if (!installStopSignals(wakeRead)) {
        std::cerr << "tavrin-driverd: cannot set up signal handling\n";
        return 1;
    }

    // The one place that knows which driver runs: from here on it is a core::Driver.
    const auto simulated = options->simulated ? std::make_unique<sim::SimulatedDriver>() : nullptr;
    const auto pipewire =
        options->simulated ? nullptr : std::make_unique<pw::PipeWireDriver>(std::cerr);
    core::Driver& driver = simulated ? static_cast<core::Driver&>(*simulated) : *pipewire;
    daemon::StateKeeper state(driver, options->statePath, std::cerr);
    state.load();
    if (options->demo) {
        simulated->startDemo();
    }
    if (pipewire && !pipewire->start(error)) {
        std::cerr << "tavrin-driverd: " << error << '\n';
        return 1;
    }

    daemon::Listener listener;
    if (!listener.open(options->socket, error)) {
        std::cerr << "tavrin-driverd: " << error << '\n';
        return 1;
    }
    std::cerr << "tavrin-driverd: " << driver.kind() << " driver serving on " << listener.path()
              << ", state in " << state.path() << '\n';
    {
        daemon::Server server(driver, state, listener.fd(), std::cerr);
        server.run(wakeRead);
    }
    listener.close();
    if (!state.flush()) {
        std::cerr << "tavrin-driverd: stopped without saving the last changes to " << state.path()
                  << '\n';
        return 1;
    }
    std::cerr << "tavrin-driverd: stopped\n";
    return 0;
}
