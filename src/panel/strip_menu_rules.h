// What a strip's context menu holds, from what the driver said as the menu opened: the Listen
// item, the outputs to listen on, and the programs using the channel. Each part is there only when
// the driver gave what it needs, so against a driver without these properties the menu holds
// nothing of them. Without Qt: the widgets are made from this.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/listening.h"

namespace tavrin::panel {

// The texts the menu is made of, in the interface language; "%s" marks where a name goes.
struct MenuWords {
    std::string defaultOutput;  // the desktop's default output, first in the list
    std::string plays;          // a program playing into the channel
    std::string records;        // a program recording from it
    std::string notConnected;   // a chosen output that is not there now
};

// What the driver said of one channel as the menu opened; empty where it said nothing.
struct ChannelFacts {
    std::optional<bool> listen;
    std::optional<std::string> output;  // the chosen output, "" for the default
    std::optional<std::vector<driver::OutputChoice>> choices;
    std::optional<std::vector<driver::ChannelUser>> users;
};

struct OutputItem {
    std::string output;  // what choosing it writes: a device name, "" for the default
    std::string text;
    bool checked = false;

    friend bool operator==(const OutputItem&, const OutputItem&) = default;
};

struct StripMenu {
    std::optional<bool> listen;         // the Listen item and its check
    std::vector<OutputItem> outputs;    // the Listen on submenu; empty: no submenu
    std::vector<std::string> programs;  // one disabled item each

    bool empty() const { return !listen && outputs.empty() && programs.empty(); }
    friend bool operator==(const StripMenu&, const StripMenu&) = default;
};

// `format` with its "%s" replaced by `value` (taken as it is: a name may hold a '%').
std::string filled(const std::string& format, const std::string& value);

// "Browser — plays": each program once, in the driver's order; a program without a name is
// nobody the user could tell, and shows as nothing.
std::vector<std::string> programTexts(const std::vector<driver::ChannelUser>& users,
                                      const MenuWords& words);

// The outputs: the default first, then the driver's by their descriptions (a name stands for a
// missing one) in alphabetical order, the chosen one checked. A chosen output that is not there now
// still shows, checked and marked as not connected, by the description it was last seen with
// (`seen`: name to description), else by its name. Needs both the chosen output and the choices.
std::vector<OutputItem> outputItems(const std::optional<std::string>& chosen,
                                    const std::optional<std::vector<driver::OutputChoice>>& choices,
                                    const std::map<std::string, std::string>& seen,
                                    const MenuWords& words);

StripMenu stripMenu(const ChannelFacts& facts, const std::map<std::string, std::string>& seen,
                    const MenuWords& words);

}  // namespace tavrin::panel
