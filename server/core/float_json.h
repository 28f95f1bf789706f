#pragma once

#include <nlohmann/json.hpp>

namespace tavrin::core {

// A float as the shortest decimal that reads back as the same float, so that a gain set as -6.3
// shows and is saved as -6.3 rather than as its double expansion.
nlohmann::json floatJson(float value);

}  // namespace tavrin::core
