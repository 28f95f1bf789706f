/*
 * Builds the daemon's settings from defaults and the command line. parseOptions fills in the
 * default paths first and then walks the arguments once, so a later flag overrides an earlier one,
 * and it stops at the first argument it cannot use.
 */
#include "options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tavrin::daemon {

const char* const kUsage =
    R"(usage: tavrin-driverd [--socket PATH] [--state FILE] [--simulated | --demo]

The stand-in audio server: hosts the Tavrin driver's audio objects on a Unix socket for the panel
and tavrin-driverctl. The driver is 16 PipeWire channels on the user's PipeWire server
($PIPEWIRE_REMOTE, else $XDG_RUNTIME_DIR/pipewire-0): each a sink "tavrin_N" that programs play
into and a source "tavrin_N.source" that programs record from.
  --socket PATH  the socket (default: $TAVRIN_HAL_SOCKET, else $XDG_RUNTIME_DIR/tavrin/hal.sock,
                 else a private folder in the temp directory)
  --state FILE   where names, visibility, gains, mutes and rates are kept (default:
                 $XDG_STATE_HOME/tavrin/driver.json, else ~/.local/state/tavrin/driver.json)
  --simulated    the simulated driver instead: no PipeWire, invented signals, and programs
                 played by tavrin-driverctl
  --demo         the simulated driver, with channels 1 to 3 in use, playing moving programme
                 material
SIGTERM or SIGINT end it: the socket is removed and the state saved.
)";

std::string defaultStatePath() {
    // NOLINTBEGIN(concurrency-mt-unsafe): read once at start-up
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        // A relative XDG_STATE_HOME is ignored and the home folder used instead, so the result
        // does not depend on the working directory.
        return std::string(state) + "/tavrin/driver.json";
    }
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
        // Copied into a string because getpwuid returns storage that a later call may overwrite.
        home = pw->pw_dir;
    }
    // NOLINTEND(concurrency-mt-unsafe)
    return home + "/.local/state/tavrin/driver.json";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, bool& help,
                                    std::string& error) {
    Options options;
    options.socket = hal::defaultSocketLocation();
    options.statePath = defaultStatePath();
    help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty value counts as none, so --state "" is reported as needing a path.
        const bool hasValue = i + 1 < args.size() && !args[i + 1].empty();
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on, so a bad argument after --help still returns nullopt; main looks at
            // help first and prints the usage all the same.
            help = true;
        } else if (arg == "--demo") {
            // Both are set because main starts the demo through the simulated driver's pointer,
            // which is null without simulated.
            options.demo = true;
            options.simulated = true;
        } else if (arg == "--simulated") {
            options.simulated = true;
        } else if (arg == "--socket" && hasValue) {
            // The increment steps over the value: in "--socket /tmp/a --demo" the path at index 1
            // is consumed and the loop continues at index 2.
            options.socket = {args[++i], false};
        } else if (arg == "--state" && hasValue) {
            options.statePath = args[++i];
        } else {
            // The two path options get here only when their value is missing or empty.
            error = arg == "--socket" || arg == "--state" ? arg + " needs a path"
                                                          : "unknown argument " + arg;
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace tavrin::daemon
