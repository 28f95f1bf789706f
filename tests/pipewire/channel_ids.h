// Made-up node IDs of the channels for the tests of the graph's rules: channel n's (n = 1..16) sink
// and source have IDs from 100 up; programs' nodes have IDs below 100.
#pragma once

#include <cstdint>

namespace tavrin::pw::test {

constexpr std::uint32_t sink(int n) {
    return 100 + 2 * static_cast<std::uint32_t>(n);
}
constexpr std::uint32_t source(int n) {
    return sink(n) + 1;
}

}  // namespace tavrin::pw::test
