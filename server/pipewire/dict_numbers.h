// Numbers PipeWire keeps as text in its property dictionaries: the IDs of objects and the
// processes behind them. Text that is not wholly a decimal number, or out of range, is none.
#pragma once

#include <spa/utils/dict.h>

#include <cstdint>
#include <optional>

namespace tavrin::pw {

// An object's ID (below SPA_ID_INVALID).
std::optional<std::uint32_t> idProperty(const spa_dict* props, const char* key);
// A process ID (positive).
std::optional<int> processProperty(const spa_dict* props, const char* key);

}  // namespace tavrin::pw
