// The description a channel's nodes carry, which desktops show as the device's name.
#pragma once

#include <string>
#include <string_view>

namespace tavrin::pw {

// The channel's name (UTF-8) without the white space around it, as the panel shows it; "Tavrin N"
// when nothing is left.
std::string nodeDescription(int channel, std::string_view name);

}  // namespace tavrin::pw
