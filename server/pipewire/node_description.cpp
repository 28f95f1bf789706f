/*
 * Falls back to the channel number when trimming leaves nothing, so a description is never empty.
 */
#include "pipewire/node_description.h"

#include "contract/name_rule.h"

namespace tavrin::pw {

std::string nodeDescription(int channel, std::string_view name) {
    const std::string_view shown = contract::trimmed(name);
    return shown.empty() ? "Tavrin " + std::to_string(channel) : std::string(shown);
}

}  // namespace tavrin::pw
