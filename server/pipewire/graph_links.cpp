#include "pipewire/graph_links.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

namespace tavrin::pw {
namespace {

// A node, or one link group, which joins its members both ways.
using Vertex = std::uint64_t;
constexpr Vertex kFirstGroup = Vertex{1} << 32U;

class Paths {
  public:
    Paths(const Graph& graph, const std::vector<ChannelPath>& channels) : channels_(channels) {
        std::set<std::uint32_t> own;
        for (std::size_t k = 0; k < channels.size(); ++k) {
            if (channels[k].sink != kNoNode) {
                sinks_[channels[k].sink] = static_cast<int>(k);
                own.insert(channels[k].sink);
            }
            if (channels[k].source != kNoNode) {
                own.insert(channels[k].source);
            }
        }
        for (const auto& [id, link] : graph.links) {
            next_[link.outputNode].push_back(link.inputNode);
        }
        std::map<std::string, Vertex> groupVertices;
        for (const auto& [node, group] : graph.groups) {
            if (group.empty() || own.count(node) > 0) {
                continue;
            }
            const Vertex tie =
                groupVertices.emplace(group, kFirstGroup + groupVertices.size()).first->second;
            next_[node].push_back(tie);
            next_[tie].push_back(node);
        }
    }

    // Audio leaving `from` arrives at `to`, with the channels in `open` passing it from their
    // sink to their source.
    bool reaches(Vertex from, Vertex to, const std::set<int>& open) const {
        std::set<Vertex> seen{from};
        std::vector<Vertex> next{from};
        const auto visit = [&](Vertex v) {
            if (seen.insert(v).second) {
                next.push_back(v);
            }
        };
        while (!next.empty()) {
            const Vertex v = next.back();
            next.pop_back();
            if (v == to) {
                return true;
            }
            if (const auto out = next_.find(v); out != next_.end()) {
                std::for_each(out->second.begin(), out->second.end(), visit);
            }
            if (const auto sink = sinks_.find(static_cast<std::uint32_t>(v));
                v < kFirstGroup && sink != sinks_.end() && open.count(sink->second) > 0) {
                visit(channels_[static_cast<std::size_t>(sink->second)].source);
            }
        }
        return false;
    }

    // A cycle runs through channel k's path.
    bool looped(int k, const std::set<int>& open) const {
        const ChannelPath& c = channels_[static_cast<std::size_t>(k)];
        return open.count(k) > 0 && reaches(c.source, c.sink, open);
    }

    Vertex sink(int k) const { return channels_[static_cast<std::size_t>(k)].sink; }

  private:
    const std::vector<ChannelPath>& channels_;
    std::map<Vertex, std::vector<Vertex>> next_;
    std::map<std::uint32_t, int> sinks_;
};

std::set<int> without(std::set<int> from, const std::vector<int>& taken) {
    for (const int k : taken) {
        from.erase(k);
    }
    return from;
}

struct Choice {
    std::vector<int> channels;  // ascending
    std::size_t kept = 0;       // of the channels paced now
};

// The fewest channels first, then the most of those paced now, then the lowest.
bool better(const Choice& a, const Choice& b) {
    if (a.channels.size() != b.channels.size()) {
        return a.channels.size() < b.channels.size();
    }
    if (a.kept != b.kept) {
        return a.kept > b.kept;
    }
    return a.channels < b.channels;
}

// The channels to pace among `members`, which reach one another, so that every cycle through
// one of their paths lies among them: of every subset that cuts them all, the best. Pacing all of
// them always does.
std::vector<int> chooseWithin(const Paths& paths, const std::vector<int>& members,
                              const std::set<int>& open, const std::set<int>& pacedNow) {
    std::optional<Choice> best;
    const std::size_t subsets = std::size_t{1} << members.size();
    for (std::size_t mask = 1; mask < subsets; ++mask) {
        Choice choice;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (((mask >> i) & 1U) != 0) {
                choice.channels.push_back(members[i]);
                choice.kept += pacedNow.count(members[i]);
            }
        }
        if (best && !better(choice, *best)) {
            continue;
        }
        // The other sets' channels are left open: their cycles do not pass through these.
        const std::set<int> left = without(open, choice.channels);
        if (std::none_of(members.begin(), members.end(),
                         [&](int k) { return paths.looped(k, left); })) {
            best = std::move(choice);
        }
    }
    return best ? best->channels : members;
}

}  // namespace

std::set<int> channelsToPace(const Graph& graph, const std::vector<ChannelPath>& channels,
                             const std::set<int>& pacedNow) {
    const Paths paths(graph, channels);
    std::set<int> present;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        if (channels[k].sink != kNoNode && channels[k].source != kNoNode) {
            present.insert(static_cast<int>(k));
        }
    }
    // A channel looped on its own, through no other channel's path, is paced whatever else is.
    std::set<int> paced;
    std::vector<int> looped;
    for (const int k : present) {
        if (paths.looped(k, {k})) {
            paced.insert(k);
        } else if (paths.looped(k, present)) {
            looped.push_back(k);
        }
    }
    const std::set<int> open = without(present, {paced.begin(), paced.end()});
    std::vector<int> rest;
    std::copy_if(looped.begin(), looped.end(), std::back_inserter(rest),
                 [&](int k) { return paths.looped(k, open); });
    // Every cycle lies among channels that reach one another: each such set is chosen alone.
    std::set<int> placed;
    for (const int k : rest) {
        if (placed.count(k) > 0) {
            continue;
        }
        std::vector<int> members;
        for (const int other : rest) {
            if (other == k || (placed.count(other) == 0 &&
                               paths.reaches(paths.sink(k), paths.sink(other), open) &&
                               paths.reaches(paths.sink(other), paths.sink(k), open))) {
                members.push_back(other);
                placed.insert(other);
            }
        }
        const std::vector<int> chosen = chooseWithin(paths, members, open, pacedNow);
        paced.insert(chosen.begin(), chosen.end());
    }
    return paced;
}

}  // namespace tavrin::pw
