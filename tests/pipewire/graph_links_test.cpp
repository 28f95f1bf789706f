// Following the graph's links from node to node, without PipeWire: how the driver tells that a
// program closes a loop through a channel (records from its source, plays into its sink).
#include <gtest/gtest.h>

#include "pipewire/graph_links.h"

namespace tavrin::pw {
namespace {

constexpr std::uint32_t kSink = 40;
constexpr std::uint32_t kSource = 41;

TEST(GraphLinks, ALoopIsAPathFromTheSourceBackToTheSink) {
    struct Case {
        const char* what;
        Links links;
        bool looped;
    };
    const Case cases[] = {
        {"no links", {}, false},
        {"a player and a recorder apart", {{1, {7, kSink}}, {2, {kSource, 8}}}, false},
        {"one program both ways", {{1, {7, kSink}}, {2, {kSource, 7}}}, true},
        {"through a second program", {{1, {7, kSink}}, {2, {kSource, 9}}, {3, {9, 7}}}, true},
        {"a chain that ends elsewhere", {{1, {7, kSink}}, {2, {kSource, 9}}, {3, {9, 10}}}, false},
        {"a cycle elsewhere on the way", {{2, {kSource, 9}}, {3, {9, 10}}, {4, {10, 9}}}, false},
        {"the other direction only", {{1, {kSink, 7}}, {2, {7, kSource}}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reaches(c.links, kSource, kSink), c.looped) << c.what;
    }
}

}  // namespace
}  // namespace tavrin::pw
