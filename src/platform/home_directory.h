// The home directory of the user running the panel.
#pragma once

#include <string>

namespace tavrin::platform {

// $HOME when it holds an absolute path, otherwise the user's entry in the password database;
// empty only when neither gives an absolute path. A relative $HOME is not trusted: paths built
// from it end up in a command run as administrator, where a relative path would resolve against
// whatever folder that command happens to start in.
std::string homeDirectory();

}  // namespace tavrin::platform
