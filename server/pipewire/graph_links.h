// The graph as the driver follows it, node to node, and which channels must be paced to keep it
// running, worked out without PipeWire.
//
// PipeWire orders each cycle by its links and breaks every cycle of links it can see. It cannot
// see a path inside a program: a channel's sink starts its source in the same cycle, and a
// program whose nodes are linked inside it (a loopback, a filter: one node.link-group) passes
// its input to its output the same way. A node.group alone says only that nodes share a
// driver: every JACK client of one process carries one, with no path between them. A cycle through
// such a path never runs: every node on it waits on the one before. The driver cuts the path of a
// channel by pacing it (its source then gives the block the sink took one cycle earlier), and paces
// the fewest channels that leave no such cycle through a channel's path.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tavrin::pw {

// No node: a channel whose nodes are closed, or not yet announced.
constexpr std::uint32_t kNoNode = 0xffffffffU;

struct Link {
    std::uint32_t outputNode = 0;
    std::uint32_t inputNode = 0;
};

// Links by their global ID.
using Links = std::map<std::uint32_t, Link>;

struct Graph {
    Links links;
    // node.link-group by node ID, for the nodes that carry one: audio may pass between nodes of
    // one link group, either way, inside their program. The channels' own nodes are left out of
    // these ties: their path is the sink's to the source, and only while the channel is not
    // paced.
    std::map<std::uint32_t, std::string> groups;
};

// One channel's two nodes.
struct ChannelPath {
    std::uint32_t sink = kNoNode;
    std::uint32_t source = kNoNode;
};

// The indices into `channels` of the channels to pace: the fewest whose paths, cut, leave no
// cycle through the path of any other channel. Among sets as small, the one that keeps most of
// `pacedNow` paced, then the one with the lowest channels, so that a change elsewhere in the
// graph moves no pacing it does not have to.
std::set<int> channelsToPace(const Graph& graph, const std::vector<ChannelPath>& channels,
                             const std::set<int>& pacedNow);

}  // namespace tavrin::pw
