// Which Qt the amendments to its accessibility bridge are made for.
#pragma once

#include <string_view>

namespace tavrin::panel {

// Whether the panel amends the accessibility bridge of the Qt library whose version text
// ("6.4.2") is given. The amendments lean on that bridge's internals (the name of its connection
// to the accessibility bus, the paths of its objects, their registration as one virtual object),
// which Qt does not promise to keep; they were written and tested against Qt 6.4, and any other
// Qt keeps its own bridge untouched.
bool amendsAccessibilityBridgeOf(std::string_view qtVersion);

}  // namespace tavrin::panel
