// Which programs use a channel, worked out without PipeWire from what the registry and the nodes
// say: every program with a node linked to the channel's sink plays into it, every one linked to
// its source or to the sink's monitor records from it. Links between the driver's own nodes
// (one channel into another, a pacer) are no program's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pipewire/graph_links.h"

namespace tavrin::pw {

// What a node says of the program it belongs to (its own properties).
struct NodeProgram {
    std::string name;        // application.name, else application.process.binary; empty if neither
    std::optional<int> pid;  // application.process.id
    std::optional<std::uint32_t> client;  // client.id
};

// What the registry says of a client.
struct ClientFacts {
    std::string name;        // application.name
    std::optional<int> pid;  // pipewire.sec.pid: the process at the other end of its socket
};

struct ChannelUser {
    std::string name;  // "a program" when nothing names it
    std::optional<int> pid;
    bool plays = false;  // else it records
};

// The programs using the channel whose nodes are `channel`: one entry per program and direction,
// those that play first, each side by name and process. A node's own name and process come
// before its client's: a program that speaks for others (a sound server's bridge) names the
// program behind each of its nodes there. `ours` are the driver's nodes.
std::vector<ChannelUser> channelUsers(const ChannelPath& channel, const Links& links,
                                      const std::map<std::uint32_t, NodeProgram>& nodes,
                                      const std::map<std::uint32_t, ClientFacts>& clients,
                                      const std::set<std::uint32_t>& ours);

}  // namespace tavrin::pw
