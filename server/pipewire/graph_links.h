// The graph's links as the driver follows them, node to node, and what can be read from them
// without PipeWire.
#pragma once

#include <cstdint>
#include <map>

namespace tavrin::pw {

struct Link {
    std::uint32_t outputNode = 0;
    std::uint32_t inputNode = 0;
};

// Links by their global ID.
using Links = std::map<std::uint32_t, Link>;

// Audio leaving node `from` arrives at node `to` through one or more links.
bool reaches(const Links& links, std::uint32_t from, std::uint32_t to);

}  // namespace tavrin::pw
