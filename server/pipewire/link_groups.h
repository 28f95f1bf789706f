// Which node.link-group each node of the graph carries: nodes of one link group are linked inside
// their program. The registry announces a node with a few of its properties only, the link group
// not among them: each node is bound to read its own, as the session manager does, and let go
// when it goes.
//
// On the control thread only, like the registry it follows.
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavrin::pw {

class LinkGroups {
  public:
    // Called when a node's group is first known or changes, or a node with a group goes.
    using Changed = std::function<void()>;

    explicit LinkGroups(Changed changed);
    ~LinkGroups() { clear(); }
    LinkGroups(const LinkGroups&) = delete;
    LinkGroups& operator=(const LinkGroups&) = delete;
    LinkGroups(LinkGroups&&) = delete;
    LinkGroups& operator=(LinkGroups&&) = delete;

    // A node the registry announced, and one it removed.
    void add(pw_registry* registry, std::uint32_t id);
    void remove(std::uint32_t id);
    // Lets every node go, before the connection does.
    void clear();

    // node.link-group by node ID, for the nodes that carry one.
    [[nodiscard]] const std::map<std::uint32_t, std::string>& groups() const { return groups_; }

  private:
    struct Bound {
        LinkGroups* owner = nullptr;
        std::uint32_t id = 0;
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
    };
    static void onInfo(void* data, const pw_node_info* info);
    void take(std::uint32_t id, const spa_dict* props);

    Changed changed_;
    pw_node_events events_{};
    std::map<std::uint32_t, std::unique_ptr<Bound>> bound_;
    std::map<std::uint32_t, std::string> groups_;
};

}  // namespace tavrin::pw
