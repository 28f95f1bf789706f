/*
 * Sorts what PipeWire's registry announces into stores keyed by global ID, and answers the
 * driver's questions from them. Between follow() and stop(), onGlobal() passes each announced
 * object on by its interface type and onGlobalRemove() takes it out again. Links and clients are
 * kept here, while nodes and metadata go to helpers that report back through the same
 * graphChanged_ callback. Queries read what has been announced so far and wait for nothing.
 */
#include "pipewire/registry_follower.h"

#include <cstring>
#include <utility>

#include "pipewire/dict_numbers.h"
#include "pipewire/node_properties.h"

namespace tavrin::pw {
namespace {

// PipeWire's interface calls are C macros that cast; these wrappers keep the casts out of the
// rest of the file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
pw_registry* registryOf(pw_core* core) {
    return pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
}

void listenToRegistry(pw_registry* registry, spa_hook* hook, const pw_registry_events* events,
                      void* data) {
    pw_registry_add_listener(registry, hook, events, data);
}
#pragma GCC diagnostic pop

}  // namespace

// The helpers' callbacks capture this, which holds because the class can be neither copied nor
// moved.
RegistryFollower::RegistryFollower(GraphChanged graphChanged)
    : graphChanged_(std::move(graphChanged)),
      nodes_([this] { graphChanged_(); }),
      defaultOutput_([this] { graphChanged_(); }) {
    events_.version = PW_VERSION_REGISTRY_EVENTS;
    events_.global = onGlobal;
    events_.global_remove = onGlobalRemove;
}

void RegistryFollower::follow(pw_core* core) {
    registry_ = registryOf(core);
    if (registry_ != nullptr) {
        // The hook is used again for each connection, so it starts blank and carries no list links
        // over from the last one. The library keeps the pointers to it and to events_, so both
        // must outlive the listening.
        listener_ = spa_hook{};
        listenToRegistry(registry_, &listener_, &events_, this);
    }
}

void RegistryFollower::stop() {
    graph_ = Graph{};
    clients_.clear();
    nodes_.clear();
    defaultOutput_.stop();
    // A null registry makes a repeated stop() harmless, as when the destructor follows an explicit
    // call. The hook comes off before the proxy it is attached to is destroyed.
    if (registry_ != nullptr) {
        spa_hook_remove(&listener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        registry_ = nullptr;
    }
}

std::string RegistryFollower::channelOwner() const {
    if (!rivalClient_) {
        return {};
    }
    // The client is looked up when asked, not when its node was noted, so it may be announced
    // after the node. A name "foo" with process 42 gives "foo (process 42)".
    const auto client = clients_.find(*rivalClient_);
    if (client == clients_.end()) {
        return "another program";
    }
    const ClientFacts& facts = client->second;
    return (facts.name.empty() ? "a program" : facts.name) +
           (facts.pid ? " (process " + std::to_string(*facts.pid) + ")" : std::string());
}

std::vector<ChannelUser> RegistryFollower::users(const ChannelPath& channel,
                                                 const std::set<std::uint32_t>& ours) const {
    return channelUsers(channel, graph_.links, nodes_.programs(), clients_, ours);
}

const Graph& RegistryFollower::graph() {
    // Links are kept current as they come and go, but the groups are copied in only here, so
    // links() alone does not refresh them.
    graph_.groups = nodes_.groups();
    return graph_;
}

void RegistryFollower::onGlobal(void* data, std::uint32_t id, std::uint32_t /*permissions*/,
                                const char* type, std::uint32_t /*version*/,
                                const spa_dict* props) {
    auto* self = static_cast<RegistryFollower*>(data);
    if (type == nullptr) {
        return;
    }
    if (self->lookingForRivals_) {
        self->noteRival(type, props);
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        self->noteClient(id, props);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        const auto output = idProperty(props, PW_KEY_LINK_OUTPUT_NODE);
        const auto input = idProperty(props, PW_KEY_LINK_INPUT_NODE);
        // A link lacking either end is not stored, so its removal later reports no change either.
        if (output && input) {
            self->graph_.links[id] = Link{*output, *input};
            self->graphChanged_();
        }
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        self->nodes_.add(self->registry_, id);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        self->defaultOutput_.noteMetadata(self->registry_, id, props);
    }
}

void RegistryFollower::noteRival(const char* type, const spa_dict* props) {
    const char* name = props != nullptr ? spa_dict_lookup(props, PW_KEY_NODE_NAME) : nullptr;
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0 && name != nullptr &&
        isChannelNodeName(name)) {
        // A node that names no client still counts as a rival: the invalid ID fills the optional,
        // and channelOwner() then finds no such client and answers "another program".
        rivalClient_ = idProperty(props, PW_KEY_CLIENT_ID).value_or(SPA_ID_INVALID);
    }
}

// The registry names a client by what it says (application.name) and by the process at the
// other end of its socket, which it cannot lie about.
void RegistryFollower::noteClient(std::uint32_t id, const spa_dict* props) {
    ClientFacts facts;
    const char* name = props != nullptr ? spa_dict_lookup(props, PW_KEY_APP_NAME) : nullptr;
    facts.name = name != nullptr ? name : "";
    facts.pid = processProperty(props, PW_KEY_SEC_PID);
    clients_[id] = std::move(facts);
}

void RegistryFollower::onGlobalRemove(void* data, std::uint32_t id) {
    auto* self = static_cast<RegistryFollower*>(data);
    // A removal carries the ID without a type, so each store is asked to drop it. Only an erased
    // link reports a change from here.
    if (self->graph_.links.erase(id) > 0) {
        self->graphChanged_();
    }
    self->nodes_.remove(id);
    self->clients_.erase(id);
    self->defaultOutput_.removed(id);
}

}  // namespace tavrin::pw
