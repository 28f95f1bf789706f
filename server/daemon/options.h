// tavrin-driverd's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contract/socket_path.h"

namespace tavrin::daemon {

struct Options {
    hal::SocketLocation socket;
    std::string statePath;
    bool simulated = false;  // the simulated driver instead of the PipeWire one
    bool demo = false;       // implies simulated
};

// nullopt with `error` set for a wrong command line; `help` set for --help.
std::optional<Options> parseOptions(const std::vector<std::string>& args, bool& help,
                                    std::string& error);

// $XDG_STATE_HOME/tavrin/driver.json, else ~/.local/state/tavrin/driver.json.
std::string defaultStatePath();

extern const char* const kUsage;

}  // namespace tavrin::daemon
