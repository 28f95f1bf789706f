#include "pipewire/graph_links.h"

#include <set>
#include <vector>

namespace tavrin::pw {

bool reaches(const Links& links, std::uint32_t from, std::uint32_t to) {
    std::set<std::uint32_t> seen{from};
    std::vector<std::uint32_t> next{from};
    while (!next.empty()) {
        const std::uint32_t node = next.back();
        next.pop_back();
        for (const auto& [id, link] : links) {
            if (link.outputNode != node) {
                continue;
            }
            if (link.inputNode == to) {
                return true;
            }
            if (seen.insert(link.inputNode).second) {
                next.push_back(link.inputNode);
            }
        }
    }
    return false;
}

}  // namespace tavrin::pw
