// What the driver learns from PipeWire's registry: the links between nodes and the nodes' link
// groups, from which it sees which channels programs close a loop through; the programs behind
// the nodes and clients, to say who uses a channel; the output devices and the default one, to
// listen on; and, while the first connection looks before
// anything is published, the channel nodes another program published.
//
// On the control thread only, like the registry it follows.
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pipewire/channel_users.h"
#include "pipewire/default_output.h"
#include "pipewire/graph_links.h"
#include "pipewire/node_details.h"

namespace tavrin::pw {

class RegistryFollower {
  public:
    // Called when the links, the link groups, the output devices or the default changed.
    using GraphChanged = std::function<void()>;

    explicit RegistryFollower(GraphChanged graphChanged);
    ~RegistryFollower() { stop(); }
    RegistryFollower(const RegistryFollower&) = delete;
    RegistryFollower& operator=(const RegistryFollower&) = delete;
    RegistryFollower(RegistryFollower&&) = delete;
    RegistryFollower& operator=(RegistryFollower&&) = delete;

    // Follows the registry of `core`, a new connection.
    void follow(pw_core* core);
    // Lets go of the registry and forgets the graph.
    void stop();

    // While on, channel nodes another program published are noted as they are announced.
    void lookForRivals(bool on) { lookingForRivals_ = on; }
    // Who published channel nodes on this PipeWire, or empty when nobody did.
    [[nodiscard]] std::string channelOwner() const;

    // The links by their global ID.
    [[nodiscard]] const Links& links() const { return graph_.links; }
    // The graph with every link group as it stands now.
    const Graph& graph();
    // The desktop's default output device's node name; empty while there is none.
    [[nodiscard]] const std::string& defaultOutput() const { return defaultOutput_.name(); }
    // The output devices there are now, by node ID.
    [[nodiscard]] const std::map<std::uint32_t, OutputDevice>& outputs() const {
        return nodes_.outputs();
    }
    // The programs using the channel whose nodes are `channel`; `ours` are the driver's nodes.
    [[nodiscard]] std::vector<ChannelUser> users(const ChannelPath& channel,
                                                 const std::set<std::uint32_t>& ours) const;

  private:
    static void onGlobal(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                         std::uint32_t version, const spa_dict* props);
    static void onGlobalRemove(void* data, std::uint32_t id);
    void noteRival(const char* type, const spa_dict* props);
    void noteClient(std::uint32_t id, const spa_dict* props);

    GraphChanged graphChanged_;
    pw_registry* registry_ = nullptr;
    spa_hook listener_{};
    pw_registry_events events_{};
    Graph graph_;
    NodeDetails nodes_;
    DefaultOutput defaultOutput_;
    bool lookingForRivals_ = false;
    std::optional<std::uint32_t> rivalClient_;
    std::map<std::uint32_t, ClientFacts> clients_;
};

}  // namespace tavrin::pw
