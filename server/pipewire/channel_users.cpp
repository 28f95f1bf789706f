/*
 * Goes once through the links and turns each node at the far end of one of the channel's own nodes
 * into an entry, named from the node's own facts first and its client's second. Links join ports,
 * so a stereo program turns up once per port: the list is built with repeats, then sorted and
 * stripped of equal neighbours. Both steps use one key, and the sort has to come first because
 * std::unique only compares adjacent entries.
 */
#include "pipewire/channel_users.h"

#include <algorithm>
#include <tuple>

namespace tavrin::pw {
namespace {

ChannelUser userOf(std::uint32_t node, bool plays,
                   const std::map<std::uint32_t, NodeProgram>& nodes,
                   const std::map<std::uint32_t, ClientFacts>& clients) {
    // A node that `nodes` does not hold still counts as a user, with this placeholder name and no
    // pid.
    ChannelUser user{"a program", std::nullopt, plays};
    const auto said = nodes.find(node);
    if (said == nodes.end()) {
        return user;
    }
    const ClientFacts* client = nullptr;
    if (said->second.client) {
        const auto found = clients.find(*said->second.client);
        client = found != clients.end() ? &found->second : nullptr;
    }
    if (!said->second.name.empty()) {
        user.name = said->second.name;
    } else if (client != nullptr && !client->name.empty()) {
        user.name = client->name;
    }
    // Name and pid fall back separately, so an entry can pair the node's own name with its
    // client's pid.
    user.pid = said->second.pid ? said->second.pid : client != nullptr ? client->pid : std::nullopt;
    return user;
}

}  // namespace

std::vector<ChannelUser> channelUsers(const ChannelPath& channel, const Links& links,
                                      const std::map<std::uint32_t, NodeProgram>& nodes,
                                      const std::map<std::uint32_t, ClientFacts>& clients,
                                      const std::set<std::uint32_t>& ours) {
    std::vector<ChannelUser> users;
    const auto note = [&](std::uint32_t node, bool plays) {
        if (!ours.contains(node)) {
            users.push_back(userOf(node, plays, nodes, clients));
        }
    };
    for (const auto& [id, link] : links) {
        if (channel.sink != kNoNode && link.inputNode == channel.sink) {
            note(link.outputNode, true);
        }
        // The sink's monitor is an output of the sink's own node.
        if ((channel.source != kNoNode && link.outputNode == channel.source) ||
            (channel.sink != kNoNode && link.outputNode == channel.sink)) {
            note(link.inputNode, false);
        }
    }
    // Players sort first because !plays is false for them, and false is below true. A missing pid
    // counts as -1, so two unnamed recorders without one merge into a single entry.
    const auto key = [](const ChannelUser& u) {
        return std::make_tuple(!u.plays, u.name, u.pid.value_or(-1));
    };
    std::sort(users.begin(), users.end(),
              [&](const ChannelUser& a, const ChannelUser& b) { return key(a) < key(b); });
    users.erase(
        std::unique(users.begin(), users.end(),
                    [&](const ChannelUser& a, const ChannelUser& b) { return key(a) == key(b); }),
        users.end());
    return users;
}

}  // namespace tavrin::pw
