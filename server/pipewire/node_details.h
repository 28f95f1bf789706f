// What the driver reads from each node of the graph: the node.link-group it carries (nodes of one
// link group are linked inside their program), the program it says it belongs to, and, for an
// output device (a sink no channel owns), its name and description, to listen on. The
// registry announces a node with a few of its properties only, neither among them: each node is
// bound to read its own, as the session manager does, and let go when it goes.
//
// On the control thread only, like the registry it follows.
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "pipewire/channel_users.h"

namespace tavrin::pw {

struct OutputDevice {
    std::string name;
    std::string description;

    friend bool operator==(const OutputDevice&, const OutputDevice&) = default;
};

class NodeDetails {
  public:
    // Called when a node's link group is first known or changes, or a node with a group goes;
    // and when an output device comes, changes or goes.
    using Changed = std::function<void()>;

    explicit NodeDetails(Changed changed);
    ~NodeDetails() { clear(); }
    NodeDetails(const NodeDetails&) = delete;
    NodeDetails& operator=(const NodeDetails&) = delete;
    NodeDetails(NodeDetails&&) = delete;
    NodeDetails& operator=(NodeDetails&&) = delete;

    // A node the registry announced, and one it removed.
    void add(pw_registry* registry, std::uint32_t id);
    void remove(std::uint32_t id);
    // Lets every node go, before the connection does.
    void clear();

    // node.link-group by node ID, for the nodes that carry one.
    [[nodiscard]] const std::map<std::uint32_t, std::string>& groups() const { return groups_; }
    // The program each node says it belongs to, by node ID, once its properties are known.
    [[nodiscard]] const std::map<std::uint32_t, NodeProgram>& programs() const { return programs_; }
    // The output devices by node ID.
    [[nodiscard]] const std::map<std::uint32_t, OutputDevice>& outputs() const { return outputs_; }

  private:
    struct Bound {
        NodeDetails* owner = nullptr;
        std::uint32_t id = 0;
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
    };
    static void onInfo(void* data, const pw_node_info* info);
    void take(std::uint32_t id, const spa_dict* props);
    void takeOutput(std::uint32_t id, const spa_dict* props);

    Changed changed_;
    pw_node_events events_{};
    std::map<std::uint32_t, std::unique_ptr<Bound>> bound_;
    std::map<std::uint32_t, std::string> groups_;
    std::map<std::uint32_t, NodeProgram> programs_;
    std::map<std::uint32_t, OutputDevice> outputs_;
};

}  // namespace tavrin::pw
