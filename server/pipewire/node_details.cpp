/*
 * Binds each node so that its property events arrive, and sorts them into maps by node ID: link
 * groups, programs and output devices. The Bound record made in add() is the callback data through
 * which onInfo finds its way back to take(), which has takeOutput() judge whether the node is an
 * output. Each map is updated before the call to changed_ that reports it; a change in programs_
 * alone calls nothing, nor does clear().
 */
#include "pipewire/node_details.h"

#include <optional>
#include <string_view>
#include <utility>

#include "pipewire/dict_numbers.h"
#include "pipewire/node_properties.h"

namespace tavrin::pw {
namespace {

// PipeWire's interface calls are C macros that cast; these wrappers keep the casts out of the
// rest of the file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
pw_proxy* bindNode(pw_registry* registry, std::uint32_t id) {
    return static_cast<pw_proxy*>(
        pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
}

void listenToNode(pw_proxy* proxy, spa_hook* hook, const pw_node_events* events, void* data) {
    pw_node_add_listener(reinterpret_cast<pw_node*>(proxy), hook, events, data);
}
#pragma GCC diagnostic pop

// The application name wins over the binary's; an empty one counts as missing, so the next key is
// tried.
NodeProgram programOf(const spa_dict* props) {
    NodeProgram program;
    for (const char* key : {PW_KEY_APP_NAME, PW_KEY_APP_PROCESS_BINARY}) {
        if (const char* name = spa_dict_lookup(props, key); name != nullptr && *name != '\0') {
            program.name = name;
            break;
        }
    }
    program.pid = processProperty(props, PW_KEY_APP_PROCESS_ID);
    program.client = idProperty(props, PW_KEY_CLIENT_ID);
    return program;
}

}  // namespace

NodeDetails::NodeDetails(Changed changed) : changed_(std::move(changed)) {
    events_.version = PW_VERSION_NODE_EVENTS;
    events_.info = onInfo;
}

void NodeDetails::add(pw_registry* registry, std::uint32_t id) {
    // Replacing the record of an ID already bound would free a hook still linked into its proxy.
    if (registry == nullptr || bound_.contains(id)) {
        return;
    }
    // On the heap, because PipeWire keeps pointers to the record and its hook, which must survive
    // the move into the map.
    auto node = std::make_unique<Bound>();
    node->owner = this;
    node->id = id;
    node->proxy = bindNode(registry, id);
    if (node->proxy == nullptr) {
        return;
    }
    listenToNode(node->proxy, &node->listener, &events_, node.get());
    bound_[id] = std::move(node);
}

void NodeDetails::remove(std::uint32_t id) {
    const auto node = bound_.find(id);
    if (node != bound_.end()) {
        // Unhooked first and erased last: the hook lives inside the record that erase frees.
        spa_hook_remove(&node->second->listener);
        pw_proxy_destroy(node->second->proxy);
        bound_.erase(node);
    }
    programs_.erase(id);
    // Erased in a statement of its own: inside the condition below, a node with a group would skip
    // it.
    const bool wasOutput = outputs_.erase(id) > 0;
    if ((groups_.erase(id) > 0 || wasOutput) && changed_) {
        changed_();
    }
}

void NodeDetails::clear() {
    for (auto& [id, node] : bound_) {
        spa_hook_remove(&node->listener);
        pw_proxy_destroy(node->proxy);
    }
    bound_.clear();
    groups_.clear();
    programs_.clear();
    outputs_.clear();
}

void NodeDetails::onInfo(void* data, const pw_node_info* info) {
    const auto* node = static_cast<const Bound*>(data);
    if (info != nullptr && (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) != 0) {
        node->owner->take(node->id, info->props);
    }
}

void NodeDetails::take(std::uint32_t id, const spa_dict* props) {
    if (props != nullptr) {
        programs_[id] = programOf(props);
        // May call changed_ while groups_ still holds the old group; a new group then calls it
        // again.
        takeOutput(id, props);
    }
    const char* group = props != nullptr ? spa_dict_lookup(props, PW_KEY_NODE_LINK_GROUP) : nullptr;
    // No group and an empty one are the same, so a node that never had one compares "" with "" and
    // reports nothing.
    const std::string now = group != nullptr ? group : "";
    const auto known = groups_.find(id);
    const std::string before = known != groups_.end() ? known->second : "";
    if (now == before) {
        return;
    }
    if (now.empty()) {
        groups_.erase(id);
    } else {
        groups_[id] = now;
    }
    if (changed_) {
        changed_();
    }
}

// A sink is an output to listen on unless it is a channel's own; it is shown by its
// description, as the desktop shows it.
void NodeDetails::takeOutput(std::uint32_t id, const spa_dict* props) {
    const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
    std::optional<OutputDevice> now;
    if (mediaClass != nullptr && std::string_view(mediaClass) == "Audio/Sink" && name != nullptr &&
        *name != '\0' && !isChannelNodeName(name)) {
        // The node's name stands in as description until a non-empty one is found.
        now = OutputDevice{name, name};
        for (const char* key : {PW_KEY_NODE_DESCRIPTION, PW_KEY_NODE_NICK}) {
            if (const char* text = spa_dict_lookup(props, key); text != nullptr && *text != '\0') {
                now->description = text;
                break;
            }
        }
    }
    const auto known = outputs_.find(id);
    // Unchanged means the same entry is stored, or none is stored and none is wanted; past this,
    // known is valid for the erase below.
    if (now ? known != outputs_.end() && known->second == *now : known == outputs_.end()) {
        return;
    }
    if (now) {
        outputs_[id] = std::move(*now);
    } else {
        outputs_.erase(known);
    }
    if (changed_) {
        changed_();
    }
}

}  // namespace tavrin::pw
